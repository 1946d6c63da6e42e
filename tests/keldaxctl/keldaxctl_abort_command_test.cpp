// keldaxctl abort across programs: it ends a keldaxctl wait running beside
// it on the same bank, and says in one line when there was nothing to end,
// on any driver library.
#include "sim/keldax_sim.h"
#include "tests/keldaxctl/keldaxctl_process.h"

#include <QTest>

namespace {

// The bank this test shares with the programs it runs.
QStringList SharedBank()
{
    // Hands this process's own bank name on to the child. Both then work on the same simulated
    // cards, and KSimPendingWaits here counts a wait that the child has begun.
    return {"KELDAX_SIM_BANK_NAME=" + qEnvironmentVariable("KELDAX_SIM_BANK_NAME")};
}

}  // namespace

class KeldaxctlAbortCommandTest : public QObject {
    Q_OBJECT

private slots:
    void abortEndsAWaitOfAnotherProgram();
    void nothingToAbort_data();
    void nothingToAbort();
};

void KeldaxctlAbortCommandTest::abortEndsAWaitOfAnotherProgram()
{
    KeldaxctlProcess wait({"wait", "0"}, {}, {}, SharedBank());
    // The abort must not start before the wait is pending: it would find nothing to end and exit
    // with 1.
    QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, 5000);

    KeldaxctlProcess abort({"abort", "0"}, {}, {}, SharedBank());
    const KeldaxctlResult aborted = abort.Finish();
    QCOMPARE(aborted.exitCode, 0);
    // The report goes to stderr, so stdout stays empty even on success.
    QVERIFY(aborted.out.isEmpty());
    QCOMPARE(aborted.err, u"Aborted the wait pending on card 0 KX-DIO48S (simulated)[300].\n"_qs);

    // The wait did not ask for its end: the driver's abort is its error.
    const KeldaxctlResult waited = wait.Finish();
    QCOMPARE(waited.exitCode, 1);
    QVERIFY2(waited.err.endsWith(u"keldaxctl: IRQ request aborted.\n"_qs), qPrintable(waited.err));
    // The ended wait must not stay counted in the shared bank.
    QCOMPARE(KSimPendingWaits(0), 0);
}

void KeldaxctlAbortCommandTest::nothingToAbort_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    // The loader searches this folder first, so the program runs on another driver library. The
    // entry VENDOR-REAL in the expected error shows that it did.
    const QStringList vendor{"LD_LIBRARY_PATH=" VENDOR_DRIVER_DIR};
    QTest::newRow("no wait pending") << QStringList{"abort", "0"} << QStringList{} << 1
                                     << "keldaxctl: no wait was pending on card 0 KX-DIO48S (simulated)[300]: nothing aborted";
    QTest::newRow("another driver library") << QStringList{"abort", "0"} << vendor << 1
                                            << "keldaxctl: no wait was pending on card 0 VENDOR-REAL[280]: nothing aborted";
    // Card 3 is one past the last of three. The request is well formed but cannot be met, so the
    // exit code is 1; the rows below, whose arguments are wrong in themselves, expect 2.
    QTest::newRow("no such card") << QStringList{"abort", "3"} << QStringList{} << 1
                                  << "keldaxctl: there is no card 3: the driver reports 3 card(s), 0 to 2";
    QTest::newRow("card not a number") << QStringList{"abort", "x"} << QStringList{} << 2
                                       << "keldaxctl: 'x' is not a card number; see keldaxctl list";
    QTest::newRow("no card") << QStringList{"abort"} << QStringList{} << 2
                             << "keldaxctl: abort takes 1 argument(s), 0 given; see keldaxctl abort --help";
}

void KeldaxctlAbortCommandTest::nothingToAbort()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    // The row's variables are added to the shared bank's, not put in their place.
    const KeldaxctlResult result = KeldaxctlProcess(arguments, {}, {}, SharedBank() + environment).Finish();
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY(result.out.isEmpty());
    // Compared whole, with its line end, so a second line on stderr would fail the row.
    QCOMPARE(result.err, error + u'\n');
}

QTEST_GUILESS_MAIN(KeldaxctlAbortCommandTest)
#include "keldaxctl_abort_command_test.moc"
