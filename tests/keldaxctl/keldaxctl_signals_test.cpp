// SIGINT and SIGTERM end keldaxctl's waits cleanly: the interrupt wait is
// aborted as the window's Abort IRQ Detect does, the pulse-train watch is
// stopped as STOP does, and the process exits with 0.
#include "keldaxctl_process.h"

#include <QTest>

#include <signal.h>

class KeldaxctlSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void SignalAbortsTheWait_data();
    void SignalAbortsTheWait();
    void SignalStopsThePulseWatch_data();
    void SignalStopsThePulseWatch();
};

void KeldaxctlSignalsTest::SignalAbortsTheWait_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("bank");
    QTest::newRow("SIGINT, quiet inputs") << int(SIGINT) << QString();
    QTest::newRow("SIGTERM, quiet inputs") << int(SIGTERM) << QString();
    QTest::newRow("SIGINT, inputs changing") << int(SIGINT) << QStringLiteral("cos2:200");
    QTest::newRow("SIGTERM, interrupt storm") << int(SIGTERM) << QStringLiteral("cos2:storm");
}

// The first line comes once the detection has started and the signals are
// handled.
void KeldaxctlSignalsTest::SignalAbortsTheWait()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, bank);
    KeldaxctlProcess wait({"wait", "0"}, bank);
    QCOMPARE(wait.WaitForLines(1).value(0),
             "Waiting for COS interrupts on card 0 KX-DIO48S[300]; Ctrl-C ends the wait.");
    wait.Signal(signalNumber);
    const KeldaxctlResult result = wait.Finish();
    QVERIFY(result.exitedNormally);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out.mid(result.out.size() - 2),
             QStringList({"Aborting IRQ detection...", "IRQ request aborted."}));
    for (const QString &line : result.out.mid(1, result.out.size() - 3))
        QVERIFY2(line.contains(" IRQ(s) detected  COS data:"), qPrintable(line));
}

void KeldaxctlSignalsTest::SignalStopsThePulseWatch_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// The simulated train lasts about 0.2 s, so the signal may come after the
// status read 0; either way the watch ends with STOP's two lines, the last
// repeating the latest status read.
void KeldaxctlSignalsTest::SignalStopsThePulseWatch()
{
    QFETCH(int, signalNumber);
    KeldaxctlProcess pulse({"pulse", "0", "C7"});
    QVERIFY(!pulse.WaitForLines(1).isEmpty());
    pulse.Signal(signalNumber);
    const KeldaxctlResult result = pulse.Finish();
    QVERIFY(result.exitedNormally);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    QVERIFY(result.out.size() >= 3);
    const QString lastStatus = result.out[result.out.size() - 3];
    QVERIFY2(lastStatus.startsWith("read $") && lastStatus.endsWith(" from GO/DONE status"), qPrintable(lastStatus));
    QCOMPARE(result.out.mid(result.out.size() - 2),
             QStringList({"  stopped reading $50", "  last " + lastStatus}));
}

QTEST_GUILESS_MAIN(KeldaxctlSignalsTest)
#include "keldaxctl_signals_test.moc"
