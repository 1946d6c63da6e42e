// --vcd on wait, pulse and watch: each dump opens in a viewer (sigrok-cli
// reads it back), names the card's bits, and ends on the last data the
// command printed, also when Ctrl-C ended it. A kill loses only the last
// moment of a dump, in whole lines. Each -T stamp is the dump's time of the
// same interrupt. A file that cannot be made is refused before the driver is
// called.
#include "keldaxctl_process.h"
#include "sigrok_reader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

namespace {

// The bits of hex bytes as sigrok-cli lists them: byte by byte, low bit
// first, and a register's bytes low one first.
QString BitRow(const QList<std::uint8_t> &bytes)
{
    QStringList bits;
    for (const std::uint8_t byte : bytes)
        for (int bit = 0; bit < 8; ++bit)
            bits << QString::number((byte >> bit) & 1);
    return bits.join(u',');
}

QList<std::uint8_t> RegisterBytes(std::uint32_t value, int bytes)
{
    QList<std::uint8_t> result;
    for (int i = 0; i < bytes; ++i)
        result << std::uint8_t(value >> (8 * i));
    return result;
}

// "5 IRQ(s) detected  COS data:  05 00 00  00 00 00" to its six bytes.
QList<std::uint8_t> COSBytes(const QString &line)
{
    QList<std::uint8_t> bytes;
    for (const QString &hex : line.section(QStringLiteral("COS data:"), 1).split(u' ', Qt::SkipEmptyParts))
        bytes << std::uint8_t(hex.toUInt(nullptr, 16));
    return bytes;
}

// The "#t" times of a dump, in order.
QList<qint64> DumpTimes(const QString &path)
{
    QFile file(path);
    QList<qint64> times;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith('#'))
                times << line.mid(1).toLongLong();
    return times;
}

// "   1.746036 349 IRQ(s) ..." to 1746036.
qint64 StampMicroseconds(const QString &line)
{
    const QString stamp = line.trimmed().section(u' ', 0, 0);
    return stamp.section(u'.', 0, 0).toLongLong() * 1000000 + stamp.section(u'.', 1).toLongLong();
}

}  // namespace

class KeldaxctlVCDTest : public QObject {
    Q_OBJECT

private slots:
    void dumpEndsOnThePrintedData_data();
    void dumpEndsOnThePrintedData();
    void ctrlCLeavesAWholeDump();
    void killLosesOnlyTheLastMoment();
    void stampsAreTheDumpsTimes();
    void uncreatableFileNeverReachesTheDriver();

private:
    QTemporaryDir dir_;
};

void KeldaxctlVCDTest::dumpEndsOnThePrintedData_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QStringList>("firstChannels");
    QTest::addColumn<int>("channels");
    QTest::newRow("wait") << QStringList{"wait", "0", "-n", "3"} << "cos2:200"
                          << QStringList{"g0_A0", "g0_A1"} << 48;
    QTest::newRow("pulse") << QStringList{"pulse", "1", "B0", "--auto-out"} << ""
                           << QStringList{"GO_DONE_A0", "GO_DONE_A1"} << 32;
    QTest::newRow("watch") << QStringList{"watch", "0", "0", "-w", "8", "-n", "3"} << "cos2:200"
                           << QStringList{"R00_0", "R00_1"} << 8;
}

void KeldaxctlVCDTest::dumpEndsOnThePrintedData()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, bank);
    QFETCH(QStringList, firstChannels);
    QFETCH(int, channels);
    const QString file = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".vcd");
    const KeldaxctlResult result = RunKeldaxctl(arguments + QStringList{"--vcd", file}, bank);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!result.out.isEmpty());

    const ReadBack dump = ReadWithSigrok(file);
    QCOMPARE(dump.channels.size(), channels);
    QCOMPARE(dump.channels.mid(0, 2), firstChannels);
    QVERIFY(dump.rows.size() >= 2);  // the first value and at least one change
    QString last;
    if (arguments[0] == u"wait")
        last = BitRow(COSBytes(result.out.last()));
    else if (arguments[0] == u"pulse")
        last = BitRow(RegisterBytes(result.out.last().section(u'$', 1).left(8).toUInt(nullptr, 16), 4));
    else
        last = BitRow(RegisterBytes(result.out.last().toUInt(nullptr, 16), 1));
    QCOMPARE(dump.rows.last(), last);
}

void KeldaxctlVCDTest::ctrlCLeavesAWholeDump()
{
    const QString file = dir_.filePath("interrupted.vcd");
    KeldaxctlProcess wait({"wait", "0", "--vcd", file}, "cos2:200");
    QVERIFY(wait.WaitForLines(2).size() >= 2);
    wait.Signal(SIGINT);
    const KeldaxctlResult result = wait.Finish();
    QCOMPARE(result.exitCode, 128 + SIGINT);
    const ReadBack dump = ReadWithSigrok(file);
    QCOMPARE(dump.channels.size(), 48);
    const QStringList irqs = result.out.filter(QStringLiteral(" IRQ(s) detected"));
    QCOMPARE(dump.rows.last(), BitRow(COSBytes(irqs.last())));
}

// The dump is written within a tenth of a second of a change; the test
// gives it far longer, so a loaded machine cannot fail it, and a dump held
// back until its buffer fills (seconds at this rate) still does.
void KeldaxctlVCDTest::killLosesOnlyTheLastMoment()
{
    const QString file = dir_.filePath("killed.vcd");
    KeldaxctlProcess wait({"wait", "0", "-T", "--vcd", file}, "cos2:100");
    const QStringList printed = wait.WaitForLines(3);
    QCOMPARE(printed.size(), 3);
    const qint64 third = StampMicroseconds(printed[2]);
    QElapsedTimer waited;
    waited.start();
    while (DumpTimes(file).isEmpty() || DumpTimes(file).last() < third) {
        QVERIFY2(waited.elapsed() < 5000, qPrintable(QStringLiteral("5 s after an interrupt printed at %1 us the "
                                                                    "dump reaches only %2 us")
                                                         .arg(third)
                                                         .arg(DumpTimes(file).value(0, -1))));
        QTest::qWait(20);
    }
    wait.Signal(SIGKILL);
    wait.Finish();
    QFile dump(file);
    QVERIFY(dump.open(QIODevice::ReadOnly));
    QVERIFY2(dump.readAll().endsWith('\n'), "the kill left a half line");
    QCOMPARE(ReadWithSigrok(file).channels.size(), 48);
}

// The interrupts of a storm wait in the event loop a while before they are
// printed: a stamp taken at printing would miss the dump's time.
void KeldaxctlVCDTest::stampsAreTheDumpsTimes()
{
    const QString file = dir_.filePath("stamped.vcd");
    const KeldaxctlResult result = RunKeldaxctl({"wait", "0", "-n", "300", "-T", "--vcd", file}, "cos2:storm");
    QCOMPARE(result.exitCode, 0);
    const QStringList irqs = result.out.filter(QStringLiteral(" IRQ(s) detected"));
    QCOMPARE(irqs.size(), 300);
    QList<qint64> stamps;
    for (const QString &line : irqs)
        if (stamps.isEmpty() || stamps.last() != StampMicroseconds(line))  // one "#t" for changes at one time
            stamps << StampMicroseconds(line);
    QList<qint64> times = DumpTimes(file);
    QVERIFY(times.size() >= 2);
    times = times.mid(1, times.size() - 2);  // without #0 and the end
    for (qsizetype i = 0; i < std::min(stamps.size(), times.size()); ++i)
        QVERIFY2(stamps[i] == times[i], qPrintable(QStringLiteral("interrupt %1 stamped %2 us, dumped at %3 us")
                                                       .arg(i + 1)
                                                       .arg(stamps[i])
                                                       .arg(times[i])));
    QCOMPARE(stamps.size(), times.size());
}

// "No cards" would be the driver's answer: the file's error comes first.
void KeldaxctlVCDTest::uncreatableFileNeverReachesTheDriver()
{
    const QString file = dir_.filePath("no/such/folder/x.vcd");
    for (const QStringList &arguments : {QStringList{"wait", "0"}, QStringList{"pulse", "0", "A0"},
                                         QStringList{"watch", "0", "0"}}) {
        const KeldaxctlResult result = RunKeldaxctl(arguments + QStringList{"--vcd", file}, "none");
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.startsWith("keldaxctl: cannot create " + file + ": ") && result.err.count(u'\n') == 1,
                 qPrintable(result.err));
        QCOMPARE(result.out, QStringList());
    }
}

QTEST_GUILESS_MAIN(KeldaxctlVCDTest)
#include "keldaxctl_vcd_test.moc"
