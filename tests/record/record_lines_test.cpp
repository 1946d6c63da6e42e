// The recorder in a program that calls the driver from several threads:
// one line per call that Python's JSON reader parses, names as their bytes,
// errno as the driver left it; and the wrapper's refusals.
#include "record_support.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The probe is given both numbers and makes four calls per thread and round, so a full run is 4 *
// 2000 * 4 = 32000 calls, and its recording has 32001 lines with the header.
constexpr int ThreadCount = 4;
constexpr int Rounds = 2000;
// A name with a quote, a backslash, a control byte and Latin-1 letters.
const QString nameHex = QStringLiteral("4b22785c01e9ff");

struct Run {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// The launcher's words come first and the probe with its arguments last, so whatever the launcher
// ends in must be able to run the command that follows it. An empty launcher would start the probe
// directly. The wait has no time limit.
Run RunProbe(const QStringList &launcher)
{
    QProcess probe;
    const QStringList command = launcher + QStringList{QStringLiteral(RECORD_PROBE_PATH), QString::number(ThreadCount),
                                                       QString::number(Rounds), nameHex};
    probe.start(command.first(), command.mid(1));
    probe.waitForFinished(-1);
    // A crash gives -1, so a test that expects 0 can't mistake a killed probe for one that ended
    // well.
    return {probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1, probe.readAllStandardOutput(),
            probe.readAllStandardError()};
}

}  // namespace

class RecordLinesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so it is done before any child process starts.
    void initTestCase() { AllowPreloadingUnderSanitizers(); }
    void everyCallOfEveryThreadIsOneLine();
    void unopenableFileLeavesTheProgramUnrecorded();
    void closedOutputNeverPrintsIntoTheRecording();
    void wrapperRefusesABadCommandLine_data();
    void wrapperRefusesABadCommandLine();
};

void RecordLinesTest::everyCallOfEveryThreadIsOneLine()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("threads.jsonl"));
    const Run run = RunProbe(RecordingLauncher(file));
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);  // errno was the driver's after every call
    // The probe prints the number of calls it made; the recording is then held against that
    // number.
    const long calls = run.out.trimmed().toLong();
    QCOMPARE(calls, long(ThreadCount) * Rounds * 4);

    const QJsonObject summary = CheckedRecording(file);
    QVERIFY(!summary.isEmpty());
    QCOMPARE(summary[u"lines"].toInteger(), 1 + calls);
    const QJsonObject counts = summary[u"calls"].toObject();
    // The four calls of a round, each made 4 * 2000 = 8000 times.
    for (const char *call : {"RelOutPortB", "RelInPortB", "QueryCardInfo", "COSWaitForIRQ"})
        QCOMPARE(counts[QLatin1String(call)].toInteger(), qint64(ThreadCount) * Rounds);
    // All threads pass the same name, so exactly one entry may appear; a name garbled in any line
    // would add a second or change this one.
    QCOMPARE(summary[u"names"].toArray(), QJsonArray{nameHex});
    QCOMPARE(summary[u"threads"].toInt(), ThreadCount);
    QVERIFY(summary[u"ordered"].toBool());

    const QJsonObject header = summary[u"header"].toObject();
    QCOMPARE(header[u"format"].toString(), QStringLiteral("keldax-recording"));
    // Written as a number, so a new format version fails here until this line is changed too.
    QCOMPARE(header[u"version"].toInt(), 2);
    QVERIFY(header[u"pid"].toInteger() > 0);
    // The recorded command starts at the probe itself, without the launcher's words.
    QVERIFY(header[u"command"].toArray().first().toString().endsWith(QStringLiteral("record_probe")));
    QCOMPARE(header[u"command"].toArray().last().toString(), nameHex);
    QVERIFY(!header[u"host"].toString().isEmpty());
    QVERIFY(!header[u"date"].toString().isEmpty());
    // The simulator library is expected beside the probe, and its path is compared with symbolic
    // links resolved.
    const QFileInfo simulator(QFileInfo(QStringLiteral(RECORD_PROBE_PATH)).dir().filePath("libkeldax.so"));
    QCOMPARE(header[u"driver"].toString(), simulator.canonicalFilePath());
    QCOMPARE(header[u"simulated"].toBool(), true);
}

void RecordLinesTest::unopenableFileLeavesTheProgramUnrecorded()
{
    const Run run = RunProbe(RecordingLauncher(QStringLiteral("/nonexistent/folder/calls.jsonl")));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.trimmed().toLong(), long(ThreadCount) * Rounds * 4);
    // One line for the whole run, not one for each of the 32000 calls.
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY(run.err.contains("/nonexistent/folder/calls.jsonl"));
}

// A program started with its standard output closed prints as if it were
// open: the recording must not be there to take its lines.
void RecordLinesTest::closedOutputNeverPrintsIntoTheRecording()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("closed-output.jsonl"));
    // RunProbe appends the probe's path and arguments, which the shell takes as $0 and $@. It
    // closes descriptor 1 and becomes the probe; the next file opened would get that lowest free
    // number, and the probe's printed count would land in it.
    const Run run = RunProbe(RecordingLauncher(file) + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                                                   QStringLiteral("exec \"$0\" \"$@\" >&-")});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject summary = CheckedRecording(file);
    QVERIFY(!summary.isEmpty());
    // The count comes from the constants, since a closed output leaves nothing to read it from.
    QCOMPARE(summary[u"lines"].toInteger(), 1 + qint64(ThreadCount) * Rounds * 4);
}

void RecordLinesTest::wrapperRefusesABadCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no file") << QStringList{"--", "true"};
    QTest::newRow("-o without a file") << QStringList{"-o"};
    QTest::newRow("no program") << QStringList{"-o", "calls.jsonl", "--"};
    QTest::newRow("unknown option") << QStringList{"-x", "-o", "calls.jsonl", "--", "true"};
}

void RecordLinesTest::wrapperRefusesABadCommandLine()
{
    QFETCH(QStringList, arguments);
    QProcess wrapper;
    // Only the wrapper's own path is taken from the launcher; the row supplies every argument.
    wrapper.start(RecordingLauncher({}).first(), arguments);
    wrapper.waitForFinished(-1);
    // A refusal is exit code 2 with a single line on stderr and nothing on stdout.
    QCOMPARE(wrapper.exitCode(), 2);
    QCOMPARE(wrapper.readAllStandardOutput(), QByteArray());
    QCOMPARE(wrapper.readAllStandardError().count('\n'), 1);
}

QTEST_GUILESS_MAIN(RecordLinesTest)
#include "record_lines_test.moc"
