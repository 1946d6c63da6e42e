// keldaxctl pulse prints the very lines the window's log gets for the same
// run: the card core, driven in this process as the window drives it (the
// card selected, START, its monitor until the status reads 0 and it stops),
// logs the reference on the same simulated bank.
#include "tests/keldaxctl/keldaxctl_process.h"

#include "cards/bit_names.h"
#include "cards/card_core.h"
#include "irq/irq_workers.h"
#include "tests/linked_driver.h"

#include <QEventLoop>
#include <QTest>

using namespace kcards;
using namespace kirq;

namespace {

QStringList CoreLogLines(std::int32_t card, int bit, bool autoOut)
{
    CardCore core(keldaxtest::LinkedDriver(), MakeIRQWorkers);
    core.Enumerate();
    QStringList lines;
    QEventLoop monitorDone;
    QObject::connect(&core, &CardCore::LineLogged, [&lines, card](std::int32_t logged, const QString &line) {
        if (logged == card)
            lines << line;
    });
    QObject::connect(&core, &CardCore::MonitorStopped, &monitorDone, &QEventLoop::quit);
    core.StartPulseTrain(card, bit, [autoOut] { return autoOut; });
    monitorDone.exec();
    return lines;
}

}  // namespace

class KeldaxctlPulseLogTest : public QObject {
    Q_OBJECT

private slots:
    void printsTheWindowsLogLines_data();
    void printsTheWindowsLogLines();
};

void KeldaxctlPulseLogTest::printsTheWindowsLogLines_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<QString>("bit");
    QTest::addColumn<bool>("autoOut");
    QTest::newRow("card 0, A0, GO bit") << 0 << "A0" << false;
    QTest::newRow("card 0, C7, auto-out") << 0 << "C7" << true;
    QTest::newRow("card 1, b3, GO bit") << 1 << "b3" << false;
    QTest::newRow("card 2 without COS, B7, auto-out") << 2 << "B7" << true;
}

void KeldaxctlPulseLogTest::printsTheWindowsLogLines()
{
    QFETCH(int, card);
    QFETCH(QString, bit);
    QFETCH(bool, autoOut);
    QStringList arguments{"pulse", QString::number(card), bit};
    if (autoOut)
        arguments << "--auto-out";
    const KeldaxctlResult result = RunKeldaxctl(arguments);
    QVERIFY(result.exitedNormally);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());

    const QStringList expected = CoreLogLines(card, *BitIndexOf(bit), autoOut);
    QCOMPARE(expected.last(), "  last read $00000000 from GO/DONE status");
    QCOMPARE(result.out, expected);
}

QTEST_GUILESS_MAIN(KeldaxctlPulseLogTest)
#include "keldaxctl_pulse_log_test.moc"
