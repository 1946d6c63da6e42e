// --vcd on wait, pulse and watch: each dump opens in viewers (sigrok-cli and
// GTKWave's parser read it back alike), names the card's bits, holds them
// unknown until the first read at its own time, and ends on the last data
// the command printed, also when Ctrl-C ended it. Each interrupt pulses the
// IRQ wire. A kill loses only the last moment of a dump, in whole lines,
// and leaves the last change visible.
// Each -T stamp is the dump's time of the same interrupt. A file that cannot
// be made is refused before the driver is called; a command that fails
// leaves a path that was there as it was.
#include "tests/keldaxctl/gtkwave_reader.h"
#include "tests/keldaxctl/keldaxctl_process.h"
#include "tests/keldaxctl/sigrok_reader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

// A dump's lines as written: its "#t" times in order, and each wire's
// changes by its name, as (time, state) pairs; #0 holds the initial states.
struct DumpLines {
    QList<qint64> times;
    QMap<QString, QList<QPair<qint64, char>>> changes;
};

DumpLines ReadDumpLines(const QString &path)
{
    QFile file(path);
    DumpLines dump;
    QHash<QByteArray, QString> names;
    if (!file.open(QIODevice::ReadOnly))
        return dump;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() >= 5 && words[0] == "$var")
            names.insert(words[3], QString::fromUtf8(words[4]));
        else if (line.startsWith('#'))
            dump.times << line.mid(1).toLongLong();
        else if (!line.isEmpty() && !dump.times.isEmpty() && names.contains(line.mid(1)))
            dump.changes[names.value(line.mid(1))] << qMakePair(dump.times.last(), line[0]);
    }
    return dump;
}

// The rows sigrok-cli and GTKWave's parser read from a dump must agree; the
// latter is skipped when GTKWave's tools are missing.
void CompareWithGTKWave(const QString &file, const ReadBack &sigrok)
{
    const std::optional<ReadBack> gtkwave = ReadWithGTKWave(file);
    if (!gtkwave) {
        qInfo("GTKWave's check left out: vcd2fst and fst2vcd are missing (Debian package gtkwave)");
        return;
    }
    QCOMPARE(gtkwave->channels, sigrok.channels);
    QCOMPARE(UnknownAsZero(gtkwave->rows), sigrok.rows);
}

// "1.746036" to 1746036.
qint64 Microseconds(const QString &seconds)
{
    return seconds.section(u'.', 0, 0).toLongLong() * 1000000 + seconds.section(u'.', 1).toLongLong();
}

// "   1.746036 349 IRQ(s) ..." to 1746036.
qint64 StampMicroseconds(const QString &line)
{
    return Microseconds(line.trimmed().section(u' ', 0, 0));
}

}  // namespace

class KeldaxctlVCDTest : public QObject {
    Q_OBJECT

private slots:
    void dumpEndsOnThePrintedData_data();
    void dumpEndsOnThePrintedData();
    void firstReadAtItsOwnTime_data();
    void firstReadAtItsOwnTime();
    void eachInterruptPulses();
    void ctrlCLeavesAWholeDump();
    void killLosesOnlyTheLastMoment();
    void killLeavesTheLastChangeVisible();
    void stampsAreTheDumpsTimes();
    void uncreatableFileNeverReachesTheDriver();
    void failedCommandLeavesThePathAsItWas_data();
    void failedCommandLeavesThePathAsItWas();
    void dumpOverAnOldOneHoldsOnlyTheNew();

private:
    QTemporaryDir dir_;
};

void KeldaxctlVCDTest::dumpEndsOnThePrintedData_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QStringList>("firstChannels");
    QTest::addColumn<int>("channels");
    // The IRQ wire after the inputs.
    QTest::newRow("wait") << QStringList{"wait", "0", "-n", "3"} << "cos2:200"
                          << QStringList{"g0_A0", "g0_A1"} << 49;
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
    if (arguments[0] == u"wait") {
        QCOMPARE(dump.channels.last(), QStringLiteral("IRQ"));
        last = BitRow(COSBytes(result.out.last())) + QStringLiteral(",0");  // the last pulse over
    } else if (arguments[0] == u"pulse") {
        last = BitRow(RegisterBytes(result.out.last().section(u'$', 1).left(8).toUInt(nullptr, 16), 4));
    } else {
        last = BitRow(RegisterBytes(result.out.last().toUInt(nullptr, 16), 1));
    }
    QCOMPARE(dump.rows.last(), last);
    CompareWithGTKWave(file, dump);
}

// Every bit is unknown (x) at #0 and first written at the time of the
// command's first read: after #0, and not after the time its JSON event
// carries (later when a line printed before it had a later time: printed
// times never go back).
void KeldaxctlVCDTest::firstReadAtItsOwnTime_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("firstWire");
    QTest::newRow("wait") << QStringList{"wait", "0", "-n", "2"} << "cos2:200" << "irq" << "g0_A0";
    QTest::newRow("pulse") << QStringList{"pulse", "1", "B0", "--auto-out"} << "" << "status" << "GO_DONE_A0";
    QTest::newRow("watch") << QStringList{"watch", "0", "0", "-w", "8", "-n", "1"} << "cos2:200" << "value"
                           << "R00_0";
}

void KeldaxctlVCDTest::firstReadAtItsOwnTime()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, bank);
    QFETCH(QString, event);
    QFETCH(QString, firstWire);
    const QString file = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()) + "-first.vcd");
    const KeldaxctlResult result = RunKeldaxctl(arguments + QStringList{"--json", "--vcd", file}, bank);
    QCOMPARE(result.exitCode, 0);
    qint64 firstRead = -1;
    for (const QString &line : result.out) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.value("event").toString() == event) {
            firstRead = Microseconds(QString::number(object.value("time").toDouble(), 'f', 6));
            break;
        }
    }
    QVERIFY2(firstRead > 0, qPrintable(result.out.join(u'\n')));
    const DumpLines dump = ReadDumpLines(file);
    for (auto wire = dump.changes.cbegin(); wire != dump.changes.cend(); ++wire) {
        if (wire.key() == u"IRQ")
            continue;
        QVERIFY2(wire->size() >= 2, qPrintable(wire.key()));
        QCOMPARE(wire->at(0), qMakePair(qint64(0), 'x'));
        QVERIFY2(wire->at(1).first > 0 && wire->at(1).first <= firstRead,
                 qPrintable(QStringLiteral("%1 first written at %2 us, the first read printed at %3 us")
                                .arg(wire.key())
                                .arg(wire->at(1).first)
                                .arg(firstRead)));
    }
    QVERIFY(dump.changes.contains(firstWire));
}

// An interrupt shows on the IRQ wire even when it changed no input: one
// pulse per interrupt printed, at its time, in both viewers' reading.
void KeldaxctlVCDTest::eachInterruptPulses()
{
    const QString file = dir_.filePath("pulses.vcd");
    const KeldaxctlResult result = RunKeldaxctl({"wait", "0", "-n", "5", "-T", "--vcd", file}, "cos2:200");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.size(), 5);
    QList<qint64> rises;
    for (const auto &[time, state] : ReadDumpLines(file).changes.value(QStringLiteral("IRQ")))
        if (state == '1')
            rises << time;
    QList<qint64> stamps;
    for (const QString &line : result.out)
        stamps << StampMicroseconds(line);
    QCOMPARE(rises, stamps);

    const ReadBack dump = ReadWithSigrok(file);
    const qsizetype irq = dump.channels.indexOf(QStringLiteral("IRQ"));
    QVERIFY(irq >= 0);
    int pulses = 0;
    for (const QString &row : dump.rows)
        pulses += row.split(u',')[irq] == u"1";
    QCOMPARE(pulses, 5);
    CompareWithGTKWave(file, dump);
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
    QCOMPARE(dump.channels.size(), 49);
    const QStringList irqs = result.out.filter(QStringLiteral(" IRQ(s) detected"));
    QCOMPARE(dump.rows.last(), BitRow(COSBytes(irqs.last())) + QStringLiteral(",0"));
}

// The dump is written within a tenth of a second of a change; the test
// gives it far longer, so a loaded machine cannot fail it, and a dump held
// back until its buffer fills (seconds at this rate) still does.
void KeldaxctlVCDTest::killLosesOnlyTheLastMoment()
{
    const QString file = dir_.filePath("killed.vcd");
    KeldaxctlProcess wait({"wait", "0", "-T", "--vcd", file}, "cos2:100");
    // Lines come as the pipe delivers them: three or more at once.
    const QStringList printed = wait.WaitForLines(3);
    QVERIFY(printed.size() >= 3);
    const qint64 latest = StampMicroseconds(printed.last());
    QElapsedTimer waited;
    waited.start();
    while (ReadDumpLines(file).times.isEmpty() || ReadDumpLines(file).times.last() < latest) {
        QVERIFY2(waited.elapsed() < 5000, qPrintable(QStringLiteral("5 s after an interrupt printed at %1 us the "
                                                                    "dump reaches only %2 us")
                                                         .arg(latest)
                                                         .arg(ReadDumpLines(file).times.value(0, -1))));
        QTest::qWait(20);
    }
    wait.Signal(SIGKILL);
    wait.Finish();
    QFile dump(file);
    QVERIFY(dump.open(QIODevice::ReadOnly));
    QVERIFY2(dump.readAll().endsWith('\n'), "the kill left a half line");
    QCOMPARE(ReadWithSigrok(file).channels.size(), 49);
}

// A change, then silence: the dump written with the change carries a later
// time, so after a kill a viewer shows the wire changed. The register is
// changed by another program on the watch's bank.
void KeldaxctlVCDTest::killLeavesTheLastChangeVisible()
{
    const QString file = dir_.filePath("silent.vcd");
    const QStringList bank{"KELDAX_SIM_BANK_NAME=" + qEnvironmentVariable("KELDAX_SIM_BANK_NAME") + "-silent"};
    KeldaxctlProcess watch({"watch", "0", "0", "-w", "8", "--vcd", file}, {}, {}, bank);
    const QStringList first = watch.WaitForLines(1);
    QCOMPARE(first.size(), 1);
    const std::uint8_t value = first[0] == u"A5" ? 0x5A : 0xA5;
    const QString data = QString::number(value, 16);
    QCOMPARE(KeldaxctlProcess({"write", "0", "0", data, "-w", "8"}, {}, {}, bank).Finish().exitCode, 0);
    QCOMPARE(watch.WaitForLines(2).value(1), data.toUpper());
    // The change's time once it is in the file: its wires that went to 1.
    const auto changedAt = [&file] {
        const DumpLines dump = ReadDumpLines(file);
        qint64 latest = -1;
        for (const QList<QPair<qint64, char>> &changes : dump.changes)
            for (const auto &[time, state] : changes)
                if (time > 0 && state == '1')
                    latest = std::max(latest, time);
        return latest;
    };
    QTRY_VERIFY_WITH_TIMEOUT(changedAt() > 0, 10000);
    watch.Signal(SIGKILL);
    watch.Finish();
    QVERIFY(ReadDumpLines(file).times.last() > changedAt());
    QCOMPARE(ReadWithSigrok(file).rows.last(), BitRow({value}));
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
    QSet<qint64> stamps;
    for (const QString &line : irqs)
        stamps << StampMicroseconds(line);
    const DumpLines dump = ReadDumpLines(file);
    // Interrupts in the same or the next microsecond share a pulse: each
    // pulse starts at a stamp, and each stamp falls in a pulse.
    QList<QPair<qint64, qint64>> pulses;  // [rise, fall)
    for (const auto &[time, state] : dump.changes.value(QStringLiteral("IRQ"))) {
        if (state == '1')
            pulses.append({time, -1});
        else if (!pulses.isEmpty())
            pulses.last().second = time;
    }
    QVERIFY(!pulses.isEmpty());
    for (const auto &[rise, fall] : pulses)
        QVERIFY2(stamps.contains(rise) && fall > rise,
                 qPrintable(QStringLiteral("a pulse at %1 us, no interrupt stamped then").arg(rise)));
    for (const qint64 stamp : stamps)
        QVERIFY2(std::any_of(pulses.cbegin(), pulses.cend(),
                             [stamp](const auto &pulse) { return pulse.first <= stamp && stamp < pulse.second; }),
                 qPrintable(QStringLiteral("an interrupt stamped %1 us, no pulse then").arg(stamp)));
    for (auto wire = dump.changes.cbegin(); wire != dump.changes.cend(); ++wire)
        for (const auto &[time, state] : wire.value())
            QVERIFY2(time == 0 || wire.key() == u"IRQ" || stamps.contains(time),
                     qPrintable(QStringLiteral("%1 changed at %2 us, no interrupt stamped then").arg(wire.key()).arg(time)));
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

// What lstat says of a path, and what it holds when it is a file.
struct PathState {
    bool exists = false;
    mode_t type = 0;
    dev_t device = 0;
    ino_t inode = 0;
    dev_t deviceNumber = 0;  // of a device file
    QString linkTarget;
    QByteArray contents;

    bool operator==(const PathState &) const = default;
};

PathState StateOf(const QString &path)
{
    PathState state;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return state;
    state = {true, info.st_mode & S_IFMT, info.st_dev, info.st_ino, info.st_rdev, QFile::symLinkTarget(path), {}};
    QFile file(path);
    if (S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly))
        state.contents = file.readAll();
    return state;
}

char *toString(const PathState &state)
{
    return qstrdup(QStringLiteral("exists %1, type %2, inode %3, link to '%4', %5 bytes")
                       .arg(state.exists)
                       .arg(state.type, 0, 8)
                       .arg(state.inode)
                       .arg(state.linkTarget)
                       .arg(state.contents.size())
                       .toUtf8()
                       .constData());
}

void KeldaxctlVCDTest::failedCommandLeavesThePathAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("new file") << "new";
    QTest::newRow("existing dump") << "dump";
    QTest::newRow("symbolic link to a dump") << "symlink";
    QTest::newRow("FIFO with a reader") << "fifo";
    QTest::newRow("character device") << "device";
}

// The command fails after the file is open, before its dump began (there
// is no card 9): a file it created is gone, anything else is untouched,
// contents and all, and a symbolic link's target too.
void KeldaxctlVCDTest::failedCommandLeavesThePathAsItWas()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.vcd"));
    const QString target = dir.filePath(QStringLiteral("target.vcd"));
    const QByteArray oldDump = "$date earlier $end\n$enddefinitions $end\n#0\n";
    const auto writeFile = [&](const QString &name) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(oldDump) == oldDump.size());
    };
    int fifoReader = -1;
    if (kind == u"dump") {
        writeFile(path);
    } else if (kind == u"symlink") {
        writeFile(target);
        QVERIFY(QFile::link(target, path));
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        fifoReader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fifoReader >= 0);
    } else if (kind == u"device") {
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device file (like /dev/null) takes root");
    }
    const PathState before = StateOf(path);
    const PathState targetBefore = StateOf(target);
    const KeldaxctlResult result = RunKeldaxctl({"pulse", "9", "A0", "--vcd", path});
    if (fifoReader >= 0)
        ::close(fifoReader);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QStringLiteral("keldaxctl: there is no card 9: the driver reports 3 card(s), 0 to 2\n"));
    QCOMPARE(StateOf(path), before);  // for a new file: not there
    QCOMPARE(StateOf(target), targetBefore);
}

// An old dump is cut to the new one at its first write: nothing of the old
// is left after the new dump's end.
void KeldaxctlVCDTest::dumpOverAnOldOneHoldsOnlyTheNew()
{
    const QString file = dir_.filePath("over.vcd");
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(QByteArray(100000, '#')) == 100000);
    old.close();
    const KeldaxctlResult result = RunKeldaxctl({"watch", "0", "0", "-w", "8", "-n", "1", "--vcd", file}, "cos2:200");
    QCOMPARE(result.exitCode, 0);
    QVERIFY(QFile(file).size() < 100000);
    QCOMPARE(ReadWithSigrok(file).channels.size(), 8);
}

QTEST_GUILESS_MAIN(KeldaxctlVCDTest)
#include "keldaxctl_vcd_test.moc"
