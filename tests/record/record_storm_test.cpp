// An interrupt storm of 100,000 interrupts through keldaxctl under the
// recorder: exactly one line per wait, every line parsed by Python's reader.
#include "tests/keldaxctl/keldaxctl_process.h"
#include "record_support.h"

#include <QTemporaryDir>
#include <QTest>

class RecordStormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AllowPreloadingUnderSanitizers(); }
    void everyInterruptOfAStormIsOneLine();
};

void RecordStormTest::everyInterruptOfAStormIsOneLine()
{
    constexpr int interrupts = 100000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("storm.jsonl"));
    const KeldaxctlResult run = RunKeldaxctl({"wait", "0", "-n", QString::number(interrupts)},
                                             QStringLiteral("cos1:storm"), RecordingLauncher(file));
    QCOMPARE(run.err, QStringLiteral("Waiting for COS interrupts on card 0 KX-DIO24S (simulated)[300]; Ctrl-C ends the wait.\n"
                                     "Aborting IRQ detection...\nIRQ request aborted.\n"));
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains(QStringLiteral("%1 IRQ(s) detected  COS data:  A0 86 01").arg(interrupts)));

    const QJsonObject summary = CheckedRecording(file);
    QVERIFY(!summary.isEmpty());
    const QJsonObject calls = summary[u"calls"].toObject();
    // The worker hands each interrupt over before it waits again, and stops
    // after the last one: as many waits as interrupts.
    QCOMPARE(calls[u"COSWaitForIRQ"].toInteger(), interrupts);
    qint64 total = 0;
    for (const QJsonValue count : calls)
        total += count.toInteger();
    QCOMPARE(summary[u"lines"].toInteger(), 1 + total);
    QVERIFY(summary[u"ordered"].toBool());
}

QTEST_GUILESS_MAIN(RecordStormTest)
#include "record_storm_test.moc"
