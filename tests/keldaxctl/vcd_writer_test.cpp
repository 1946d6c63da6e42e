// keldaxctl's dumps as viewers read them: each file is read back with
// sigrok-cli and with GTKWave's parser, which must name every wire in its
// order and show, change after change, the bits the writer was given:
// unknown until the first, and the marker's pulses.
#include "tests/keldaxctl/gtkwave_reader.h"
#include "tests/keldaxctl/sigrok_reader.h"
#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/vcd_bit_names.h"
#include "tools/keldaxctl/vcd_writer.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <set>

using namespace kcards;
using namespace kctl;

namespace {

// One value's course: values[i] at times[i], unknown before; with `marked`
// a marker pulse at each time too. A value is its bytes: three per COS
// group, or a register's bytes low one first.
struct Course {
    QList<qint64> times;
    QList<QByteArray> values;
    bool marked = false;
};

TCOSData ToCOSData(const QByteArray &bytes)
{
    TCOSData data(std::size_t(bytes.size() / 3));
    for (qsizetype i = 0; i < bytes.size(); ++i)
        data[std::size_t(i / 3)][std::size_t(i % 3)] = std::uint8_t(bytes[i]);
    return data;
}

std::uint32_t ToRegister(const QByteArray &bytes)
{
    std::uint32_t value = 0;
    for (qsizetype i = bytes.size() - 1; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[i]);
    return value;
}

QByteArray RegisterBytes(std::uint32_t value, int width)
{
    QByteArray bytes;
    for (int i = 0; i < width / 8; ++i)
        bytes += char(value >> (8 * i));
    return bytes;
}

// The row of 0s and 1s a reader shows for the value: one per bit, bit 0 first.
QString BitRow(const QByteArray &bytes, qsizetype bits)
{
    QStringList row;
    for (qsizetype bit = 0; bit < bits; ++bit)
        row.append(QString::number(std::uint8_t(bytes[bit / 8]) >> (bit % 8) & 1));
    return row.join(u',');
}

// What a reader must show, a character per wire ('x' unknown): the value at
// each distinct time (a time earlier than the one before counts as that
// one, and the last value at a time is the one seen); the marker 1 in the
// microsecond of a mark, else 0; repeats left out.
QStringList ExpectedRows(const Course &course, qsizetype bits)
{
    std::map<qint64, QByteArray> valueAt;
    QSet<qint64> marks;
    qint64 latest = 0;
    for (qsizetype i = 0; i < course.times.size(); ++i) {
        latest = std::max(latest, course.times[i]);
        valueAt[latest] = course.values[i];
        if (course.marked)
            marks.insert(latest);
    }
    std::set<qint64> times{0};
    for (const auto &[time, value] : valueAt)
        times.insert(time);
    for (const qint64 mark : marks)
        times.insert(mark + 1);
    QStringList rows;
    for (const qint64 time : times) {
        const auto value = valueAt.upper_bound(time);
        QString row = value == valueAt.begin() ? QStringList(bits, QStringLiteral("x")).join(u',')
                                               : BitRow(std::prev(value)->second, bits);
        if (course.marked)
            row += marks.contains(time) ? QStringLiteral(",1") : QStringLiteral(",0");
        if (rows.isEmpty() || rows.last() != row)
            rows.append(row);
    }
    return rows;
}

// Some names a list must hold, by their place in it.
using NamesAt = QMap<int, QString>;

}  // namespace

class VCDWriterTest : public QObject {
    Q_OBJECT

private slots:
    void readBackBySigrok_data();
    void readBackBySigrok();
    void readBackByGTKWave_data();
    void readBackByGTKWave();
    void bitNames_data();
    void bitNames();
    void fileNotCreated_data();
    void fileNotCreated();
    void writeFailsAtClose();
    void fullFileSystemLeavesWholeLines();
    void fileReplacedMeanwhileIsNotRemoved();

private:
    // Writes the course's dump; returns its path and the wire names it must have.
    QString WriteCourse(const QStringList &names, bool cos, const Course &course, bool closed);

    QTemporaryDir dir_;
};

void VCDWriterTest::readBackBySigrok_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("cos");
    QTest::addColumn<Course>("course");
    QTest::addColumn<bool>("closed");  // false: the writer's destructor ends the dump

    // Unknown until 444; interrupts in the next and in the same microsecond
    // make one pulse.
    Course cos2{{444, 520, 521, 5000, 5000},
                {QByteArray::fromHex("000000ffffff"), QByteArray::fromHex("010000ffffff"),
                 QByteArray::fromHex("0180a5fffffe"), QByteArray::fromHex("5a8000000000"),
                 QByteArray::fromHex("5a8001000001")},
                true};
    QTest::newRow("COS data, 2 groups") << VCDCOSBitNames(2) << true << cos2 << true;
    QTest::newRow("COS data, 2 groups, unwound") << VCDCOSBitNames(2) << true << cos2 << false;

    // Interrupts that change no bit: only the marker shows them.
    Course unchanged{{10, 20, 30}, {QByteArray(6, '\x01'), QByteArray(6, '\x01'), QByteArray(6, '\x01')}, true};
    QTest::newRow("COS data unchanged") << VCDCOSBitNames(2) << true << unchanged << true;

    // 96 wires: identifier codes of two characters from the 95th on.
    Course cos4{{3, 7, 9},
                {QByteArray(12, '\0'), QByteArray::fromHex("000000000000000000000080"),
                 QByteArray::fromHex("ff00000000000000000000ff")}};
    QTest::newRow("COS data, 4 groups") << VCDCOSBitNames(4) << true << cos4 << true;

    // A time that goes back is taken as the latest: the change at 300 lands
    // at 400, after the one at 400, which it hides.
    Course goDone{{0, 1000, 400, 300, 2000},
                  {RegisterBytes(0x00800001, 32), RegisterBytes(0x80800001, 32), RegisterBytes(0x00000001, 32),
                   RegisterBytes(0x00000003, 32), RegisterBytes(0, 32)}};
    QTest::newRow("GO/DONE, backwards time") << VCDGoDoneBitNames() << false << goDone << true;

    Course byte{{0, 10, 20, 30}, {RegisterBytes(0x5A, 8), RegisterBytes(0xA5, 8), RegisterBytes(0xA5, 8),
                                  RegisterBytes(0x01, 8)}};
    QTest::newRow("8-bit register") << VCDRegisterBitNames(0x2D, 8) << false << byte << true;

    Course word{{5, 8}, {RegisterBytes(0x8001, 16), RegisterBytes(0x7FFE, 16)}};
    QTest::newRow("16-bit register, unwound") << VCDRegisterBitNames(0x104, 16) << false << word << false;

    // Well past the write buffer: every change and pulse must reach the file
    // in order.
    Course storm;
    storm.marked = true;
    for (int i = 0; i < 20'000; ++i) {
        storm.times.append(3 * i + i % 2);
        storm.values.append(QByteArray::fromHex(QByteArray::number(i % 4096, 16).rightJustified(12, '0')));
    }
    QTest::newRow("COS storm") << VCDCOSBitNames(2) << true << storm << true;
}

QString VCDWriterTest::WriteCourse(const QStringList &names, bool cos, const Course &course, bool closed)
{
    static const QRegularExpression notAlphanumeric(QStringLiteral("[^A-Za-z0-9]+"));
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(notAlphanumeric, QStringLiteral("_"));
    const QString path = dir_.filePath(tag + QStringLiteral(".vcd"));
    VCDWriter vcd(path);
    const int value = vcd.AddValue(VCDCardScope(0), names);
    if (course.marked)
        vcd.AddMarker(VCDCardScope(0), VCDIRQMarkerName());
    vcd.Begin();
    for (qsizetype i = 0; i < course.times.size(); ++i) {
        if (cos)
            vcd.Change(course.times[i], value, ToCOSData(course.values[i]));
        else
            vcd.Change(course.times[i], value, ToRegister(course.values[i]));
        if (course.marked)
            vcd.Mark(course.times[i]);
    }
    if (closed)
        vcd.Close(course.times.last() + 50);
    return path;
}

void VCDWriterTest::readBackBySigrok()
{
    QFETCH(QStringList, names);
    QFETCH(bool, cos);
    QFETCH(Course, course);
    QFETCH(bool, closed);

    const ReadBack read = ReadWithSigrok(WriteCourse(names, cos, course, closed));
    QCOMPARE(read.channels, names + (course.marked ? QStringList{VCDIRQMarkerName()} : QStringList()));
    const QStringList expected = UnknownAsZero(ExpectedRows(course, names.size()));
    QCOMPARE(read.rows.size(), expected.size());
    QCOMPARE(read.rows.last(), expected.last());  // the last data a command printed
    QCOMPARE(read.rows, expected);
}

void VCDWriterTest::readBackByGTKWave_data()
{
    readBackBySigrok_data();
}

void VCDWriterTest::readBackByGTKWave()
{
    QFETCH(QStringList, names);
    QFETCH(bool, cos);
    QFETCH(Course, course);
    QFETCH(bool, closed);

    const std::optional<ReadBack> read = ReadWithGTKWave(WriteCourse(names, cos, course, closed));
    if (!read)
        QSKIP("vcd2fst and fst2vcd are missing: scripts/setup.sh installs them (Debian package gtkwave)");
    QCOMPARE(read->channels, names + (course.marked ? QStringList{VCDIRQMarkerName()} : QStringList()));
    const QStringList expected = ExpectedRows(course, names.size());
    QCOMPARE(read->rows.size(), expected.size());
    QCOMPARE(read->rows, expected);
}

void VCDWriterTest::bitNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("count");
    QTest::addColumn<NamesAt>("some");

    QTest::newRow("COS, 2 groups") << VCDCOSBitNames(2) << 48
                                   << NamesAt{{0, "g0_A0"}, {7, "g0_A7"}, {8, "g0_B0"}, {23, "g0_C7"},
                                                         {24, "g1_A0"}, {47, "g1_C7"}};
    QTest::newRow("GO/DONE") << VCDGoDoneBitNames() << 32
                             << NamesAt{{0, "GO_DONE_A0"}, {9, "GO_DONE_B1"}, {23, "GO_DONE_C7"},
                                                   {24, "GO_DONE_24"}, {31, "GO_DONE_31"}};
    QTest::newRow("8 bits at 2D") << VCDRegisterBitNames(0x2D, 8) << 8
                                  << NamesAt{{0, "R2D_0"}, {7, "R2D_7"}};
    QTest::newRow("32 bits at 104") << VCDRegisterBitNames(0x104, 32) << 32
                                    << NamesAt{{0, "R104_0"}, {31, "R104_31"}};
}

void VCDWriterTest::bitNames()
{
    QFETCH(QStringList, names);
    QFETCH(int, count);
    QFETCH(NamesAt, some);

    QCOMPARE(names.size(), count);
    for (auto it = some.cbegin(); it != some.cend(); ++it)
        QCOMPARE(names[it.key()], it.value());
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), count);
}

void VCDWriterTest::fileNotCreated_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing directory") << dir_.filePath("missing/dump.vcd") << "No such file or directory";
    QTest::newRow("a directory") << dir_.path() << "Is a directory";
}

void VCDWriterTest::fileNotCreated()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);

    try {
        VCDWriter vcd(path);
        QFAIL("the writer was created");
    } catch (const CommandError &error) {
        QCOMPARE(error.Status(), ExitCardError);
        QCOMPARE(QString::fromStdString(error.what()), QStringLiteral("cannot create %1: %2").arg(path, reason));
    }
}

// A disk that fills up: the changes are dropped, and Close says why.
void VCDWriterTest::writeFailsAtClose()
{
    const QString path = QStringLiteral("/dev/full");
    VCDWriter vcd(path);
    const int value = vcd.AddValue(VCDCardScope(0), VCDRegisterBitNames(0x50, 32));
    vcd.Begin();
    vcd.Change(5, value, 0xFFFFFFFFu);
    try {
        vcd.Close(10);
        QFAIL("Close did not throw");
    } catch (const CommandError &error) {
        QCOMPARE(error.Status(), ExitCardError);
        QCOMPARE(QString::fromStdString(error.what()),
                 QStringLiteral("cannot write /dev/full: No space left on device"));
    }
}

// A file system that fills in the middle of a line takes part of it: the
// dump is cut back to its last whole line, which viewers still read. The
// size limit stands in for the full disk, whose error it gives.
void VCDWriterTest::fullFileSystemLeavesWholeLines()
{
    const QString path = dir_.filePath(QStringLiteral("cut.vcd"));
    VCDWriter vcd(path);
    const int value = vcd.AddValue(VCDCardScope(0), VCDRegisterBitNames(0x50, 32));
    vcd.Begin();
    for (std::int64_t time = 1; time <= 200; ++time)
        vcd.Change(time * 1000, value, std::uint32_t(time * 0x01010101u));
    rlimit unlimited{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &unlimited) == 0);
    // A limit past the header, in the middle of a line.
    constexpr rlim_t Limit = 2003;
    rlimit limited = unlimited;
    limited.rlim_cur = Limit;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
    QString error;
    try {
        vcd.Close(300000);
    } catch (const CommandError &failure) {
        error = QString::fromStdString(failure.what());
    }
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(error, "cannot write " + path + ": File too large");
    QFile cut(path);
    QVERIFY(cut.open(QIODevice::ReadOnly));
    const QByteArray text = cut.readAll();
    QVERIFY2(text.endsWith('\n'), text.right(20).constData());
    QVERIFY(text.size() > 1000 && text.size() < qsizetype(Limit));
    QVERIFY(ReadWithSigrok(path).rows.size() > 1);
}

// The writer created the file, but another took its place before the
// dump was given up: that one is not the writer's to remove.
void VCDWriterTest::fileReplacedMeanwhileIsNotRemoved()
{
    const QString path = dir_.filePath(QStringLiteral("replaced.vcd"));
    const QString other = dir_.filePath(QStringLiteral("other.vcd"));
    {
        VCDWriter vcd(path);
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept\n") == 5);
        file.close();
        QVERIFY(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
    }
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept\n"));
}

QTEST_GUILESS_MAIN(VCDWriterTest)
#include "vcd_writer_test.moc"
