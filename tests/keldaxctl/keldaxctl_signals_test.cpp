// The signals that end a running keldaxctl end it cleanly: the interrupt
// wait is aborted as the window's Abort IRQ Detect does, the pulse-train
// watch is stopped as STOP does, and the exit status is 128 + the signal.
// A reader that goes away (a closed pipe) ends a wait the same way.
#include "keldaxctl_process.h"

#include <QProcess>
#include <QTest>

#include <signal.h>

namespace {

const QString waitingOnCard0 =
    QStringLiteral("Waiting for COS interrupts on card 0 KX-DIO48S (simulated)[300]; Ctrl-C ends the wait.");

}  // namespace

class KeldaxctlSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void signalAbortsTheWait_data();
    void signalAbortsTheWait();
    void signalStopsThePulseWatch_data();
    void signalStopsThePulseWatch();
    void closedPipeAbortsTheWait();
};

void KeldaxctlSignalsTest::signalAbortsTheWait_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("bank");
    QTest::newRow("SIGINT, quiet inputs") << int(SIGINT) << QString();
    QTest::newRow("SIGTERM, quiet inputs") << int(SIGTERM) << QString();
    QTest::newRow("SIGHUP, quiet inputs") << int(SIGHUP) << QString();
    QTest::newRow("SIGINT, inputs changing") << int(SIGINT) << QStringLiteral("cos2:200");
    QTest::newRow("SIGTERM, interrupt storm") << int(SIGTERM) << QStringLiteral("cos2:storm");
    QTest::newRow("SIGHUP, interrupt storm") << int(SIGHUP) << QStringLiteral("cos2:storm");
}

// The note comes once the detection has started and the signals are
// handled.
void KeldaxctlSignalsTest::signalAbortsTheWait()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, bank);
    KeldaxctlProcess wait({"wait", "0"}, bank);
    QCOMPARE(wait.WaitForNote(), QStringList{waitingOnCard0});
    wait.Signal(signalNumber);
    const KeldaxctlResult result = wait.Finish();
    QVERIFY(result.exitedNormally);
    QCOMPARE(result.exitCode, 128 + signalNumber);
    QCOMPARE(result.err, waitingOnCard0 + u'\n');
    QCOMPARE(result.out.mid(result.out.size() - 2),
             QStringList({"Aborting IRQ detection...", "IRQ request aborted."}));
    for (const QString &line : result.out.mid(0, result.out.size() - 2))
        QVERIFY2(line.contains(" IRQ(s) detected  COS data:"), qPrintable(line));
}

void KeldaxctlSignalsTest::signalStopsThePulseWatch_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The simulated train lasts about 0.2 s, so the signal may come after the
// status read 0; either way the watch ends with STOP's two lines, the last
// repeating the latest status read. A train that ended first is a done
// command (0); else the signal's status.
void KeldaxctlSignalsTest::signalStopsThePulseWatch()
{
    QFETCH(int, signalNumber);
    KeldaxctlProcess pulse({"pulse", "0", "C7"});
    QVERIFY(!pulse.WaitForLines(1).isEmpty());
    pulse.Signal(signalNumber);
    const KeldaxctlResult result = pulse.Finish();
    QVERIFY(result.exitedNormally);
    QCOMPARE(result.err, QString());
    QVERIFY(result.out.size() >= 3);
    const QString lastStatus = result.out[result.out.size() - 3];
    QVERIFY2(lastStatus.startsWith("read $") && lastStatus.endsWith(" from GO/DONE status"), qPrintable(lastStatus));
    QCOMPARE(result.out.mid(result.out.size() - 2),
             QStringList({"  stopped reading $50", "  last " + lastStatus}));
    const bool trainEnded = lastStatus == u"read $00000000 from GO/DONE status";
    QCOMPARE(result.exitCode, trainEnded ? 0 : 128 + signalNumber);
}

// Without its own handling, the pipe's SIGPIPE would kill keldaxctl with
// the wait still pending on the card.
void KeldaxctlSignalsTest::closedPipeAbortsTheWait()
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_SIM_BANK"), QStringLiteral("cos2:1000"));
    shell.setProcessEnvironment(environment);
    const QString script = QStringLiteral(R"("$0" wait 0 | head -n 3 >/dev/null; exit "${PIPESTATUS[0]}")");
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral(KELDAXCTL_PATH)});
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), 128 + SIGPIPE);
    QCOMPARE(QString::fromUtf8(shell.readAllStandardError()), waitingOnCard0 + u'\n');  // no error text
}

QTEST_GUILESS_MAIN(KeldaxctlSignalsTest)
#include "keldaxctl_signals_test.moc"
