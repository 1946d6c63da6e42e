// keldaxctl recorded on the simulated cards and replayed from the recording:
// the replay prints what the recorded run printed; a replay that leaves the
// recording says where; a recording whose last line was cut short replays
// the lines before it; a recording that cannot be used gives no cards; a
// recording that cannot be written says so once and leaves the run alone.
#include "tests/keldaxctl/keldaxctl_process.h"
#include "record_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// What keldaxctl prints on a replay of a run on our simulated cards: the
// run's text, each card marked replayed where it was marked simulated.
QString Replayed(QString text)
{
    return text.replace(QStringLiteral("(simulated)["), QStringLiteral("(simulated) (replayed)["))
        .replace(QStringLiteral("\"replayed\":false"), QStringLiteral("\"replayed\":true"));
}

QStringList Replayed(const QStringList &lines)
{
    QStringList replayed;
    for (const QString &line : lines)
        replayed << (line.endsWith(u"  simulated") ? Replayed(line.chopped(9) + QStringLiteral("replayed")) : Replayed(line));
    return replayed;
}

// Records `arguments` into `file` on `bank`; the run must succeed.
KeldaxctlResult Recorded(const QStringList &arguments, const QString &bank, const QString &file)
{
    return RunKeldaxctl(arguments, bank, RecordingLauncher(file));
}

void Store(const QString &file, const QByteArray &bytes)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

}  // namespace

class RecordKeldaxctlTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AllowPreloadingUnderSanitizers(); }
    void replayPrintsWhatTheRecordedRunPrinted_data();
    void replayPrintsWhatTheRecordedRunPrinted();
    void replayKeepsThePaceOfWaits();
    void replayNamesTheFirstCallNotInTheRecording();
    void replayLeavesOutALastLineCutShort();
    void recordingThatCannotBeWrittenStopsOnce();
    void fullDiskRecordingReplaysItsWholeLines();
    void fullDiskLeavesAnExistingFileAsItWas();
    void badRecordingGivesNoCards_data();
    void badRecordingGivesNoCards();
    void existingFileIsReplacedAtTheFirstLine();

private:
    QTemporaryDir dir_;
};

void RecordKeldaxctlTest::replayPrintsWhatTheRecordedRunPrinted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("bank");
    QTest::newRow("list") << QStringList{"list"} << QString();
    QTest::newRow("list of another bank") << QStringList{"list", "--json"} << QStringLiteral("cos5@1000,plain,nodriver");
    QTest::newRow("write") << QStringList{"write", "0", "4", "a5", "-w", "8"} << QString();
    QTest::newRow("read") << QStringList{"read", "1", "28", "-w", "32"} << QString();
    QTest::newRow("wait for 5 on a card with a rate") << QStringList{"wait", "0", "-n", "5"} << QStringLiteral("cos2:200");
    QTest::newRow("pulse") << QStringList{"pulse", "1", "B0", "--auto-out"} << QString();
}

// Lines compared with their ends: the same lines, each ended, are the same bytes.
void RecordKeldaxctlTest::replayPrintsWhatTheRecordedRunPrinted()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, bank);
    const QString file = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".jsonl"));
    const KeldaxctlResult recorded = Recorded(arguments, bank, file);
    QCOMPARE(recorded.exitCode, 0);
    QVERIFY(!recorded.out.isEmpty());
    // keldaxctl loads its driver after the recorder: the header still names it.
    const QJsonObject header = CheckedRecording(file)[u"header"].toObject();
    QCOMPARE(header[u"driver"].toString(), SimulatorPath());
    QCOMPARE(header[u"simulated"].toBool(), true);

    const KeldaxctlResult replayed = RunKeldaxctl(arguments, FastReplay(file));
    QCOMPARE(replayed.err, Replayed(recorded.err));  // talk only, such as a wait's opening note: no divergence
    QCOMPARE(replayed.exitCode, recorded.exitCode);
    QCOMPARE(replayed.out, Replayed(recorded.out));
}

void RecordKeldaxctlTest::replayKeepsThePaceOfWaits()
{
    const QString file = dir_.filePath(QStringLiteral("paced.jsonl"));
    const QStringList wait{"wait", "0", "-n", "3"};
    const KeldaxctlResult recorded = Recorded(wait, QStringLiteral("cos1:10"), file);  // one every 100 ms
    QCOMPARE(recorded.exitCode, 0);

    QElapsedTimer clock;
    clock.start();
    const KeldaxctlResult replayed = RunKeldaxctl(wait, QStringLiteral("replay:") + file);
    QCOMPARE(replayed.out, recorded.out);
    // Two waits of about 100 ms each; a replay never runs ahead of them.
    QVERIFY2(clock.elapsed() >= 150, qPrintable(QString::number(clock.elapsed())));
}

void RecordKeldaxctlTest::replayNamesTheFirstCallNotInTheRecording()
{
    const QString file = dir_.filePath(QStringLiteral("write.jsonl"));
    QCOMPARE(Recorded({"write", "0", "4", "a5", "-w", "8"}, {}, file).exitCode, 0);

    const KeldaxctlResult replayed = RunKeldaxctl({"write", "0", "4", "a6", "-w", "8"}, FastReplay(file));
    QCOMPARE(replayed.exitCode, 0);
    QCOMPARE(replayed.out, QStringList{"A6"});  // from here on the simulator answers
    QCOMPARE(replayed.err.count(u'\n'), 1);
    QVERIFY2(replayed.err.contains(u"RelOutPortB(card 0, offset 0x4, value 0xA6)"), qPrintable(replayed.err));
    QVERIFY2(replayed.err.contains(u"RelOutPortB(card 0, offset 0x4, value 0xA5)"), qPrintable(replayed.err));
    QVERIFY(replayed.err.contains(file));
}

// What a full disk or a kill leaves: a last line without its end.
void RecordKeldaxctlTest::replayLeavesOutALastLineCutShort()
{
    const QString file = dir_.filePath(QStringLiteral("cut.jsonl"));
    const QStringList wait{"wait", "0", "-n", "3"};
    const KeldaxctlResult recorded = Recorded(wait, QStringLiteral("cos2:200"), file);
    QCOMPARE(recorded.exitCode, 0);
    QFile out(file);
    QVERIFY(out.open(QIODevice::ReadWrite));
    const qsizetype lines = out.readAll().count('\n');
    out.write(R"({"t":99999999999,"thread":1,"call":"COSWa)");
    out.close();

    const KeldaxctlResult replayed = RunKeldaxctl(wait, FastReplay(file));
    QCOMPARE(replayed.exitCode, 0);
    QCOMPARE(replayed.out, recorded.out);
    const QString note = QStringLiteral("%1:%2: cut short").arg(file).arg(lines + 1);
    QVERIFY2(replayed.err.count(note) == 1, qPrintable(replayed.err));
    QCOMPARE(replayed.err.count(u'\n'), recorded.err.count(u'\n') + 1);  // that line and no divergence
}

void RecordKeldaxctlTest::recordingThatCannotBeWrittenStopsOnce()
{
    const KeldaxctlResult run =
        RunKeldaxctl({"wait", "0", "-n", "3"}, QStringLiteral("cos2:200"), RecordingLauncher("/dev/full"));
    QCOMPARE(run.exitCode, 0);  // the program's own
    QCOMPARE(run.out.size(), 3);  // the interrupts; the abort's lines are talk
    const QString stopped = QStringLiteral("keldax-record: recording to /dev/full stopped: No space left on device");
    QVERIFY2(run.err.count(stopped) == 1, qPrintable(run.err));
}

namespace {

// A 16 KiB tmpfs for as long as it lives; needs root.
class SmallDisk {
public:
    explicit SmallDisk(const QString &folder) : folder_(folder)
    {
        mounted_ = QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=16k", "tmpfs", folder}) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {folder_});
    }
    bool Mounted() const { return mounted_; }

private:
    QString folder_;
    bool mounted_ = false;
};

}  // namespace

// A disk that fills during the recording, as a user meets it: the run goes
// on and says so once, and the file's whole lines replay. The disk fills
// mid-line unless a line happens to end exactly at its last byte; the replay
// names a cut line exactly when there is one.
void RecordKeldaxctlTest::fullDiskRecordingReplaysItsWholeLines()
{
    const QString folder = dir_.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(folder));
    const SmallDisk disk(folder);
    if (!disk.Mounted())
        QSKIP("mounting a small tmpfs needs root");
    const QString file = folder + QStringLiteral("/full.jsonl");
    const KeldaxctlResult recorded = Recorded({"wait", "0", "-n", "1000"}, QStringLiteral("cos2:1000"), file);
    QCOMPARE(recorded.exitCode, 0);
    QCOMPARE(recorded.out.size(), 1000);
    QCOMPARE(recorded.err.count(QStringLiteral("stopped: No space left on device")), 1);

    const QStringList wait{"wait", "0", "-n", "20"};
    const KeldaxctlResult replayed = RunKeldaxctl(wait, FastReplay(file));
    QCOMPARE(replayed.exitCode, 0);
    QCOMPARE(replayed.out.mid(0, 20), recorded.out.mid(0, 20));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const bool endsMidLine = !written.readAll().endsWith('\n');
    QVERIFY2(replayed.err.contains(u": cut short (no line end), left out") == endsMidLine, qPrintable(replayed.err));
}

// A disk with no room for even the first line: the file the recording was
// to replace keeps what it held, and no empty file is left in its place.
void RecordKeldaxctlTest::fullDiskLeavesAnExistingFileAsItWas()
{
    const QString folder = dir_.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(folder));
    const SmallDisk disk(folder);
    if (!disk.Mounted())
        QSKIP("mounting a small tmpfs needs root");
    const QString file = folder + QStringLiteral("/kept.jsonl");
    const QByteArray before = "an earlier recording\n";
    Store(file, before);
    QCOMPARE(QProcess::execute(QStringLiteral("sh"), {"-c", "cat /dev/zero > \"$0\" 2>/dev/null; true", folder + "/filler"}), 0);
    const KeldaxctlResult recorded = Recorded({"write", "2", "4", "A5", "-w", "8"}, QString(), file);
    QCOMPARE(recorded.exitCode, 0);
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);  // kept.jsonl and the filler
}

void RecordKeldaxctlTest::badRecordingGivesNoCards_data()
{
    QTest::addColumn<QByteArray>("contents");  // "-": no file at all
    QTest::addColumn<QString>("where");        // in the stderr line
    const QByteArray header = R"({"format":"keldax-recording","version":1,"command":["x"],"host":"h","date":"d"})"
                              "\n";
    const QByteArray card = R"({"t":5,"thread":1,"call":"GetNumCards","result":1})"
                            "\n";
    QTest::newRow("missing") << QByteArray("-") << QString();
    QTest::newRow("empty") << QByteArray() << QStringLiteral(": empty");
    QTest::newRow("not JSON Lines") << QByteArray("list\n") << QStringLiteral(":1:");
    QTest::newRow("a version to come") << QByteArray(header).replace("\"version\":1", "\"version\":99")
                                     << QStringLiteral(":1:");
    QTest::newRow("cut in the middle") << header + card.left(20) + card << QStringLiteral(":2:");
    QTest::newRow("header cut short") << header.left(30) << QStringLiteral(":1:");
    QTest::newRow("unknown call") << header + QByteArray(R"({"t":5,"thread":1,"call":"Reboot","result":1})"
                                                         "\n")
                                  << QStringLiteral(":2:");
    QTest::newRow("number out of range")
        << header + QByteArray(R"({"t":5,"thread":1,"call":"GetNumCards","result":99999999999})"
                               "\n")
        << QStringLiteral(":2:");
    QTest::newRow("name beyond Latin-1")
        << header + QByteArray(R"({"t":5,"thread":1,"call":"QueryCardInfo","card":0,"result":1,"name":"\u0100"})"
                               "\n")
        << QStringLiteral(":2:");
}

void RecordKeldaxctlTest::badRecordingGivesNoCards()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, where);
    const QString file = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".jsonl"));
    if (contents != "-")
        Store(file, contents);

    const KeldaxctlResult listed = RunKeldaxctl({"list"}, FastReplay(file));
    QCOMPARE(listed.exitCode, 1);  // no cards
    QCOMPARE(listed.out, QStringList());
    const QString first = listed.err.section(u'\n', 0, 0);
    QVERIFY2(first.contains(file + where) && first.endsWith(u"no cards"), qPrintable(listed.err));
}

// Not at the program's end: a run watched (tail -f) or killed with the
// recorder shows its lines in FILE from the first one on.
void RecordKeldaxctlTest::existingFileIsReplacedAtTheFirstLine()
{
    const QString file = dir_.filePath(QStringLiteral("replaced.jsonl"));
    Store(file, "KEEP\n");
    KeldaxctlProcess waiting({"watch", "0", "4"}, {}, RecordingLauncher(file));
    waiting.WaitForNote(1);  // it has made its first calls and watches
    const auto contents = [&] {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(contents().startsWith(R"({"format":"keldax-recording")"), 10000);
    waiting.Signal(SIGTERM);
    const KeldaxctlResult ended = waiting.Finish();
    QVERIFY2(ended.exitCode == 128 + SIGTERM, qPrintable(ended.err));
}

QTEST_GUILESS_MAIN(RecordKeldaxctlTest)
#include "record_keldaxctl_test.moc"
