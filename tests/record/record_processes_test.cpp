// keldax-record around programs that start others. With -f every process
// is recorded under its own header and id, its lines whole while several
// processes write at once; without it, the started process alone, and one
// line when it made no driver call. A full disk is said once for all
// processes. The program's exit status, standard streams and signals stay
// its own.
#include "record_support.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

constexpr int ThreadCount = 2;
constexpr int Rounds = 200;
constexpr qint64 CallsPerProcess = qint64(ThreadCount) * Rounds * 4;

struct Run {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

QStringList Launcher(const QString &file, bool follow)
{
    QStringList launcher = RecordingLauncher(file);
    if (follow)
        launcher.insert(1, QStringLiteral("-f"));
    return launcher;
}

// Runs `command`; with a signal, sends it to keldax-record once the program
// has printed its first line.
Run RunRecorded(const QStringList &command, const QByteArray &input = {}, int signal = 0)
{
    QProcess program;
    program.start(command.first(), command.mid(1));
    program.write(input);
    program.closeWriteChannel();
    QByteArray out;
    if (signal != 0) {
        while (!out.contains('\n') && program.waitForReadyRead(-1))
            out += program.readAllStandardOutput();
        ::kill(pid_t(program.processId()), signal);
    }
    program.waitForFinished(-1);
    out += program.readAllStandardOutput();
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1, out,
            program.readAllStandardError()};
}

// record_probe forking once; run from a shell script or by itself.
QStringList ForkingProbe(bool viaScript)
{
    const QStringList probe{QStringLiteral(RECORD_PROBE_PATH), QString::number(ThreadCount), QString::number(Rounds),
                            QStringLiteral("4b"), QStringLiteral("fork")};
    // "; exit" keeps the shell from replacing itself by the probe.
    return viaScript ? QStringList{"sh", "-c", R"("$0" "$@"; exit $?)"} + probe : probe;
}

}  // namespace

class RecordProcessesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AllowPreloadingUnderSanitizers(); }
    void processesAreRecordedAsAskedFor_data();
    void processesAreRecordedAsAskedFor();
    void onlyTheNamedProcessRecords_data();
    void onlyTheNamedProcessRecords();
    void fullDiskIsSaidOnceForAllProcesses();
    void statusStreamsAndSignalsAreTheProgramsOwn_data();
    void statusStreamsAndSignalsAreTheProgramsOwn();
    void existingFileIsReplacedOnlyByARecording_data();
    void existingFileIsReplacedOnlyByARecording();
    void fifoThatNothingReadsIsRefused();

private:
    QTemporaryDir dir_;
};

void RecordProcessesTest::processesAreRecordedAsAskedFor_data()
{
    QTest::addColumn<bool>("follow");
    QTest::addColumn<bool>("viaScript");
    QTest::addColumn<int>("processes");  // recorded: the probe, then its fork
    QTest::newRow("a program and its fork, followed") << true << false << 2;
    QTest::newRow("a program, its fork not followed") << false << false << 1;
    QTest::newRow("a script's programs, followed") << true << true << 2;
    QTest::newRow("a script, not a driver user") << false << true << 0;
}

void RecordProcessesTest::processesAreRecordedAsAskedFor()
{
    QFETCH(bool, follow);
    QFETCH(bool, viaScript);
    QFETCH(int, processes);
    const QString file = dir_.filePath(QStringLiteral("%1.jsonl").arg(QTest::currentDataTag()));
    const Run run = RunRecorded(Launcher(file, follow) + ForkingProbe(viaScript));
    QCOMPARE(run.exitCode, 0);  // errno was the driver's after every call, in both processes
    QCOMPARE(run.out.trimmed().toLongLong(), 2 * (1 + CallsPerProcess) - 1);
    if (processes == 0) {
        QCOMPARE(QFileInfo(file).size(), 0);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.startsWith("keldax-record: nothing recorded: sh made no driver call itself"), run.err);
        return;
    }
    QCOMPARE(run.err, QByteArray());

    const QJsonObject summary = CheckedRecording(file);  // each process's header before its calls
    QVERIFY(!summary.isEmpty());
    const QJsonArray headers = summary[u"headers"].toArray();
    QCOMPARE(headers.size(), processes);
    const QJsonObject calls = summary[u"callsByProcess"].toObject();
    QCOMPARE(calls.size(), processes);
    QSet<qint64> pids;
    for (int process = 0; process < processes; ++process) {
        const QJsonObject header = headers[process].toObject();
        QCOMPARE(header[u"version"].toInt(), 2);
        QVERIFY(header[u"command"].toArray().first().toString().endsWith(QStringLiteral("record_probe")));
        const qint64 pid = header[u"pid"].toInteger();
        pids << pid;
        // The parent asked for the cards before it forked.
        QCOMPARE(calls[QString::number(pid)].toInteger(), CallsPerProcess + (process == 0 ? 1 : 0));
    }
    QCOMPARE(pids.size(), processes);
    // Thread numbers start at 1 in each process: the parent's main thread
    // and its workers, the child's workers.
    QCOMPARE(summary[u"threads"].toInt(), (1 + ThreadCount) + (processes - 1) * ThreadCount);
    QVERIFY(summary[u"ordered"].toBool());
}

// KELDAX_RECORD_PID names the one process that records, in digits and
// nothing else: text around its id names no process.
void RecordProcessesTest::onlyTheNamedProcessRecords_data()
{
    QTest::addColumn<QString>("named");  // "$$": the process's own id
    QTest::addColumn<bool>("records");
    QTest::newRow("its id") << "$$" << true;
    QTest::newRow("its id, text after it") << "$$x" << false;
    QTest::newRow("its id after a blank") << " $$" << false;
    QTest::newRow("its id after a plus") << "+$$" << false;
    QTest::newRow("another id") << "1" << false;
}

void RecordProcessesTest::onlyTheNamedProcessRecords()
{
    QFETCH(QString, named);
    QFETCH(bool, records);
    const QString file = dir_.filePath(QStringLiteral("named %1.jsonl").arg(QTest::currentDataTag()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_RECORD_FILE"), file);
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RECORD_LIBRARY_PATH));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    // The shell becomes the probe: the same id.
    probe.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                       "KELDAX_RECORD_PID=\"" + named + "\"; export KELDAX_RECORD_PID; exec \"$0\" 1 1 4b",
                                       QStringLiteral(RECORD_PROBE_PATH)});
    QVERIFY(probe.waitForFinished(-1));
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(QFileInfo(file).size() > 0, records);
}

void RecordProcessesTest::fullDiskIsSaidOnceForAllProcesses()
{
    const Run run = RunRecorded(Launcher(QStringLiteral("/dev/full"), true) + ForkingProbe(true));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray("keldax-record: recording to /dev/full stopped: No space left on device; "
                                 "the program goes on unrecorded\n"));
}

void RecordProcessesTest::statusStreamsAndSignalsAreTheProgramsOwn_data()
{
    QTest::addColumn<QStringList>("around");  // what starts keldax-record
    QTest::addColumn<QStringList>("program");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("signal");  // sent to keldax-record once the program is ready
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("said");  // the one line on stderr starts with it

    const QByteArray notUser = "keldax-record: nothing recorded: sh made no driver call itself";
    const QStringList direct;
    // The signal reaches its sleep too, which the shell would name on stderr.
    const QStringList waiting{"sh", "-c", "trap 'exit 7' INT TERM HUP; echo ready; exec 2>/dev/null; while :; do sleep 0.05; done"};
    const QByteArray ready("ready\n");
    QTest::newRow("exit status") << direct << QStringList{"sh", "-c", "exit 3"} << QByteArray() << 0 << 3
                                 << QByteArray() << notUser;
    QTest::newRow("ended by a signal") << direct << QStringList{"sh", "-c", "kill -KILL $$"} << QByteArray() << 0
                                       << 128 + SIGKILL << QByteArray() << notUser;
    QTest::newRow("standard input and output") << direct << QStringList{"sh", "-c", "read n; echo got $n; exit $n"}
                                               << QByteArray("5\n") << 0 << 5 << QByteArray("got 5\n") << notUser;
    QTest::newRow("SIGINT passed on") << direct << waiting << QByteArray() << int(SIGINT) << 7 << ready << notUser;
    QTest::newRow("SIGTERM passed on") << direct << waiting << QByteArray() << int(SIGTERM) << 7 << ready << notUser;
    QTest::newRow("SIGHUP passed on") << direct << waiting << QByteArray() << int(SIGHUP) << 7 << ready << notUser;
    QTest::newRow("an ignored SIGHUP stays ignored")
        << QStringList{"sh", "-c", R"(trap '' HUP; exec "$0" "$@")"} << QStringList{"sh", "-c", "kill -HUP $$; exit 4"}
        << QByteArray() << 0 << 4 << QByteArray() << notUser;
    QTest::newRow("not found") << direct << QStringList{"/nonexistent/program"} << QByteArray() << 0 << 127
                               << QByteArray()
                               << QByteArray("keldax-record: cannot run /nonexistent/program: No such file or directory");
    QTest::newRow("not a program") << direct << QStringList{"/dev/null"} << QByteArray() << 0 << 126 << QByteArray()
                                   << QByteArray("keldax-record: cannot run /dev/null: Permission denied");
}

void RecordProcessesTest::statusStreamsAndSignalsAreTheProgramsOwn()
{
    QFETCH(QStringList, around);
    QFETCH(QStringList, program);
    QFETCH(QByteArray, input);
    QFETCH(int, signal);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, said);
    const QString file = dir_.filePath(QStringLiteral("status.jsonl"));
    const Run run = RunRecorded(around + Launcher(file, false) + program, input, signal);
    QCOMPARE(run.exitCode, status);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.startsWith(said), run.err);
}

void RecordProcessesTest::existingFileIsReplacedOnlyByARecording_data()
{
    QTest::addColumn<QStringList>("command");  // FILE: the recording's path
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("replaced");
    const QStringList launcher = Launcher(QStringLiteral("FILE"), false);
    QStringList usageError = launcher;
    usageError.insert(usageError.size() - 1, QStringLiteral("--bogus"));
    QTest::newRow("a usage error") << usageError + QStringList{"sh"} << 2 << false;
    QTest::newRow("a program that cannot be run") << launcher + QStringList{"/nonexistent/program"} << 127 << false;
    QTest::newRow("no driver call") << launcher + QStringList{"sh", "-c", "exit 3"} << 3 << false;
    QTest::newRow("no driver call, followed") << Launcher(QStringLiteral("FILE"), true) + QStringList{"sh", "-c", "exit 0"}
                                              << 0 << false;
    QTest::newRow("a driver user") << launcher + QStringList{RECORD_PROBE_PATH, "1", "1", "4b"} << 0 << true;
}

// An existing file stays exactly as it was unless something is recorded;
// then the recording replaces it and keeps its permissions.
void RecordProcessesTest::existingFileIsReplacedOnlyByARecording()
{
    QFETCH(QStringList, command);
    QFETCH(int, status);
    QFETCH(bool, replaced);
    const QString file = dir_.filePath(QStringLiteral("kept.jsonl"));
    QFile::remove(file);
    QFile before(file);
    QVERIFY(before.open(QIODevice::WriteOnly));
    QCOMPARE(before.write("KEEP\n"), 5);
    before.close();
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    command.replaceInStrings(QStringLiteral("FILE"), file);

    const Run run = RunRecorded(command);
    QCOMPARE(run.exitCode, status);
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    const QByteArray contents = after.readAll();
    if (replaced)
        QVERIFY2(contents.startsWith(R"({"format":"keldax-recording")"), contents.left(200));
    else
        QCOMPARE(contents, QByteArray("KEEP\n"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    // Nothing of the run is left beside it.
    QCOMPARE(QDir(dir_.path()).entryList({QStringLiteral("kept.jsonl*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("kept.jsonl")});
}

// As a waveform's: said at once, and nothing runs, rather than blocking in
// open(2) before the program starts.
void RecordProcessesTest::fifoThatNothingReadsIsRefused()
{
    const QString fifo = dir_.filePath(QStringLiteral("unread-fifo"));
    const QString ran = dir_.filePath(QStringLiteral("ran"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Run run = RunRecorded(RecordingLauncher(fifo) + QStringList{"touch", ran});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, "keldax-record: cannot create " + fifo.toUtf8() + ": a FIFO that nothing reads\n");
    QVERIFY(!QFileInfo::exists(ran));
}

QTEST_GUILESS_MAIN(RecordProcessesTest)
#include "record_processes_test.moc"
