// keldax-replay judges a replayed run: a rig script recorded with
// keldax-record -f (list, write, read, a wait with interrupts raised by
// keldax-sim, a pulse) replays with its own exit status when it does the
// same again, and with status 4 and one line naming the file, the line and
// the first divergence when a step changed or, strict, when it stopped
// early.
#include "record_support.h"
#include "sim/keldax_sim.h"
#include "tests/child_program.h"
#include "tests/keldaxctl/keldaxctl_process.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

struct Rig {
    QString data = QStringLiteral("a5");  // written to card 0, offset 4
    QString offset = QStringLiteral("4");  // read back from card 0
    QString interrupts = QStringLiteral("2");  // the wait's
    QString bit = QStringLiteral("B0");  // the pulse's
    bool stopAfterList = false;
    QString end;  // a last line
};

// The recorded rig with one thing changed.
template <typename Field, typename Value>
Rig Changed(Field Rig::*field, Value value)
{
    Rig rig;
    rig.*field = value;
    return rig;
}

// The script; keldax-sim raises the wait's first interrupt before or while
// it waits (the card latches it), the second once the first was printed.
QString Script(const Rig &rig)
{
    QString script = QStringLiteral("set -e\nkeldaxctl list\n");
    if (!rig.stopAfterList)
        script += QStringLiteral("keldaxctl write 0 4 %1 -w 8\n"
                                 "keldaxctl read 0 %2 -w 8\n"
                                 "keldaxctl wait 0 -n %3 -t 20 > wait.out &\n"
                                 "waiting=$!\n"
                                 "keldax-sim irq 0 01 02 03 04 05 06\n"
                                 "for i in $(seq 400); do [ \"$(wc -l < wait.out)\" -ge 1 ] && break; sleep 0.05; done\n"
                                 "keldax-sim irq 0 11 12 13 14 15 16\n"
                                 "wait $waiting\n"
                                 "keldaxctl pulse 1 %4 > /dev/null\n")
                      .arg(rig.data, rig.offset, rig.interrupts, rig.bit);
    return script + rig.end + u'\n';
}

// The programs by name, from the build tree.
QStringList Environment()
{
    return {"PATH=" + QFileInfo(QStringLiteral(KELDAX_REPLAY_PATH)).absolutePath() + u':' + qEnvironmentVariable("PATH")};
}

// Whether the process is there and not yet ended (a zombie has ended).
bool Running(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype state = text.lastIndexOf(") ") + 2;
    return state >= 2 && state < text.size() && text[state] != 'Z';
}

// The number of the first line of the file holding `text`; 0 when none.
int LineOf(const QStringList &lines, const QString &text)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text))
            return int(i + 1);
    return 0;
}

}  // namespace

Q_DECLARE_METATYPE(Rig)

class ReplayRunnerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void replayJudgesTheRun_data();
    void replayJudgesTheRun();
    void followedRecordingNamesTheScript();
    void signalsReachTheProgram();
    void signalsReachEveryProgram();
    void unusableRecordingHasItsOwnStatus_data();
    void unusableRecordingHasItsOwnStatus();

private:
    // Runs the rig with these steps in the folder; `launcher` comes first.
    ProgramResult RunRig(const Rig &rig, const QStringList &launcher);

    QTemporaryDir folder_;
    QString recording_;
    QStringList lines_;
};

ProgramResult ReplayRunnerTest::RunRig(const Rig &rig, const QStringList &launcher)
{
    const QString script = folder_.filePath(QStringLiteral("rig.sh"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Script(rig).toUtf8()) < 0)
        return {};
    file.close();
    // The script works in its folder: the wait's output lands there.
    const QStringList inFolder{QStringLiteral("-c"), u"cd \"$0\" && exec \"$@\""_qs, folder_.path()};
    return RunProgram(QStringLiteral("/bin/sh"), inFolder + launcher + QStringList{QStringLiteral("/bin/sh"), script},
                      Environment());
}

void ReplayRunnerTest::initTestCase()
{
    AllowPreloadingUnderSanitizers();
    QVERIFY(folder_.isValid());
    recording_ = folder_.filePath(QStringLiteral("rig.jsonl"));
    // The test holds the rig's bank: an interrupt raised before the wait
    // began is kept for it, not gone with a bank that no program held.
    QCOMPARE(KSimPendingWaits(0), 0);
    const ProgramResult recorded =
        RunRig({}, QStringList{QStringLiteral(KELDAX_RECORD_PATH), QStringLiteral("-f"), QStringLiteral("-o"),
                               recording_, QStringLiteral("--")});
    QVERIFY2(recorded.exitedNormally && recorded.exitCode == 0, qPrintable(recorded.errLines.join(u'\n')));
    QFile file(recording_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    lines_ = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void ReplayRunnerTest::replayJudgesTheRun_data()
{
    QTest::addColumn<Rig>("rig");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("said");  // keldax-replay's lines, without "keldax-replay: "

    // Where the recorded write, read, second interrupt and pulse are, and
    // where the second program, the write, begins.
    const int write = LineOf(lines_, u"\"call\":\"RelOutPortB\",\"card\":0,\"offset\":4,\"value\":165,"_qs);
    const int read = LineOf(lines_, u"\"call\":\"RelInPortB\",\"card\":0,\"offset\":4,"_qs);
    const int pulse = LineOf(lines_, u"\"call\":\"RelOutPortB\",\"card\":1,\"offset\":2312,"_qs);  // bit 0's first
    const int firstWait = LineOf(lines_, u"\"call\":\"COSWaitForIRQ\""_qs);
    const int secondWait = firstWait + LineOf(lines_.mid(firstWait), u"\"call\":\"COSWaitForIRQ\""_qs);
    const QStringList headers = lines_.filter(u"\"format\":\"keldax-recording\""_qs);
    QVERIFY(write > 0 && read > 0 && pulse > 0 && secondWait > firstWait && headers.size() == 5);  // list, write, read, wait, pulse
    const int second = int(lines_.indexOf(headers[1])) + 1;
    const QString secondPid = headers[1].section(u"\"pid\":"_qs, 1).section(u',', 0, 0);
    // Every line but the first process's and the other headers.
    const QString firstPid = headers[0].section(u"\"pid\":"_qs, 1).section(u',', 0, 0);
    const qsizetype laterCalls = lines_.size() - lines_.filter(u"\"pid\":%1,"_qs.arg(firstPid)).size() - (headers.size() - 1);
    const QStringList strict{QStringLiteral("-f"), QStringLiteral("--strict"), QStringLiteral("--fast")};
    const QString severalProcesses = u"FILE holds 5 processes (recorded with -f); only /bin/sh replays, the first of "
                                     "them: -f replays each program it starts"_qs;

    QTest::newRow("the same steps") << Rig{} << strict << 0 << QStringList();
    QTest::newRow("a changed write") << Changed(&Rig::data, u"a6"_qs) << strict << 4
                                     << QStringList{u"FILE:%1: RelOutPortB(card 0, offset 0x4, value 0xA6) is not in the recording "
                                        "here, which has line %1, RelOutPortB(card 0, offset 0x4, value 0xA5)"_qs.arg(write)};
    QTest::newRow("a changed read") << Changed(&Rig::offset, u"8"_qs) << strict << 4
                                    << QStringList{u"FILE:%1: RelInPortB(card 0, offset 0x8) is not in the recording here, which "
                                       "has line %1, RelInPortB(card 0, offset 0x4)"_qs.arg(read)};
    // Strict, the pulse's GO/DONE then reads all ones, which it would watch
    // for ever: the divergence ends the run.
    QTest::newRow("a changed pulse, strict") << Changed(&Rig::bit, u"B1"_qs) << strict << 4
                                             << QStringList{u"FILE:%1: RelOutPortB(card 1, offset 0xA08, value 0x45) is not in the "
                                                "recording here, which has line %1, RelOutPortB(card 1, offset 0x908, value 0x45)"_qs.arg(pulse)};
    QTest::newRow("stopped early, strict") << Changed(&Rig::stopAfterList, true) << strict << 4
                                           << QStringList{u"FILE:%1: strict: %2 recorded calls left unreplayed, the first: "
                                              "GetNumCards() of process %3"_qs.arg(second + 1).arg(laterCalls).arg(secondPid)};
    QTest::newRow("a program stopped early, strict") << Changed(&Rig::interrupts, u"1"_qs) << strict << 4
                                                     << QStringList{u"FILE:%1: strict: 1 recorded call left unreplayed, the "
                                                        "first: COSWaitForIRQ(card 0, groups 2)"_qs.arg(secondWait)};
    QTest::newRow("a program more than recorded, strict") << Changed(&Rig::end, u"keldaxctl list > /dev/null"_qs) << strict << 4
                                                          << QStringList{u"FILE:%1: no process 6 in the recording, which holds 5"_qs
                                                             .arg(lines_.size())};
    QTest::newRow("stopped early") << Changed(&Rig::stopAfterList, true) << QStringList{"-f", "--fast"} << 0 << QStringList();
    // Without -f only the script itself is judged, and it calls no driver.
    QTest::newRow("a script without -f") << Changed(&Rig::stopAfterList, true) << QStringList{"--fast"} << 0
                                         << QStringList{severalProcesses, u"nothing replayed: /bin/sh made no driver call itself (-f replays the "
                                            "programs it starts too)"_qs};
    QTest::newRow("a script without -f, strict") << Changed(&Rig::stopAfterList, true) << QStringList{"--strict", "--fast"} << 4
                                                 << QStringList{severalProcesses, u"FILE:1: strict: no driver call was made, so nothing of the "
                                                    "recording was replayed"_qs};
    QTest::newRow("the program's own status") << Changed(&Rig::end, u"exit 3"_qs) << strict << 3
                                              << QStringList();
}

void ReplayRunnerTest::replayJudgesTheRun()
{
    QFETCH(Rig, rig);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, said);
    const ProgramResult replayed =
        RunRig(rig, QStringList{QStringLiteral(KELDAX_REPLAY_PATH)} + options + QStringList{recording_, "--"});
    QVERIFY(replayed.exitedNormally);
    for (QString &line : said)
        line = "keldax-replay: " + line.replace(u"FILE"_qs, recording_);
    QCOMPARE(replayed.errLines.filter(QStringLiteral("keldax-replay: ")), said);
    QCOMPARE(replayed.exitCode, exitCode);
}

// Every process's header names the script keldax-record ran, which itself
// made no driver call.
void ReplayRunnerTest::followedRecordingNamesTheScript()
{
    const QJsonArray script{QStringLiteral("/bin/sh"), folder_.filePath(QStringLiteral("rig.sh"))};
    const QStringList headers = lines_.filter(u"\"format\":\"keldax-recording\""_qs);
    QCOMPARE(headers.size(), 5);
    for (const QString &header : headers)
        QCOMPARE(QJsonDocument::fromJson(header.toUtf8())[u"run"].toArray(), script);
}

// SIGTERM to keldax-replay ends the program as it ended the recorded run,
// with the program's status. Not strict: the signal may come before the
// program's worker enters its wait, whose abort then comes first, and that
// order is the program's, not the replay's.
void ReplayRunnerTest::signalsReachTheProgram()
{
    const QString recording = folder_.filePath(QStringLiteral("wait.jsonl"));
    const QStringList sharedBank{"KELDAX_SIM_BANK_NAME=" + qEnvironmentVariable("KELDAX_SIM_BANK_NAME")};
    KeldaxctlProcess recorded({"wait", "0"}, {}, {QStringLiteral(KELDAX_RECORD_PATH), "-o", recording, "--"},
                              sharedBank);
    QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, 5000);  // the recorded wait is the aborted one
    recorded.Signal(SIGTERM);
    QCOMPARE(recorded.Finish().exitCode, 128 + SIGTERM);

    KeldaxctlProcess replayed({"wait", "0"}, {}, {QStringLiteral(KELDAX_REPLAY_PATH), recording, "--"});
    replayed.WaitForNote(1);
    replayed.Signal(SIGTERM);
    const KeldaxctlResult result = replayed.Finish();
    QCOMPARE(result.exitCode, 128 + SIGTERM);
    QVERIFY2(!result.err.contains(u"keldax-replay: "_qs), qPrintable(result.err));
}

// SIGTERM to a runner reaches every program it runs, not only the first:
// a script's waiting keldaxctl ends with it, recorded and replayed.
void ReplayRunnerTest::signalsReachEveryProgram()
{
    const QString recording = folder_.filePath(QStringLiteral("script-wait.jsonl"));
    const QString pidFile = folder_.filePath(QStringLiteral("wait.pid"));
    // keldaxctl wait 0 in the background of a shell that waits for it.
    const QStringList script{"sh", "-c", u"\"$0\" \"$@\" & echo $! > '%1'; wait"_qs.arg(pidFile)};
    const QStringList sharedBank{"KELDAX_SIM_BANK_NAME=" + qEnvironmentVariable("KELDAX_SIM_BANK_NAME")};
    const auto waiter = [&] {
        QFile file(pidFile);
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : pid_t(0);
    };
    const auto endsWithTheRunner = [&](KeldaxctlProcess &run, int status) {
        const pid_t pid = waiter();
        QVERIFY(pid > 0);
        run.Signal(SIGTERM);
        QCOMPARE(run.Finish().exitCode, status);
        const bool ended = QTest::qWaitFor([&] { return !Running(pid); }, 10000);
        if (!ended)
            ::kill(pid, SIGKILL);
        QVERIFY2(ended, "the script's keldaxctl outlived the runner");
    };

    QFile::remove(pidFile);
    KeldaxctlProcess recorded({"wait", "0"}, {}, QStringList{KELDAX_RECORD_PATH, "-f", "-o", recording, "--"} + script,
                              sharedBank);
    QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, 5000);
    endsWithTheRunner(recorded, 128 + SIGTERM);

    QFile::remove(pidFile);
    KeldaxctlProcess replayed({"wait", "0"}, {}, QStringList{KELDAX_REPLAY_PATH, "-f", recording, "--"} + script);
    replayed.WaitForNote(1);  // keldaxctl waits on the replay
    endsWithTheRunner(replayed, 128 + SIGTERM);
}

void ReplayRunnerTest::unusableRecordingHasItsOwnStatus_data()
{
    QTest::addColumn<QByteArray>("contents");  // "NONE": no file
    QTest::addColumn<QString>("why");
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), recording_});
    QVERIFY(gzip.waitForFinished(-1));
    QFile file(recording_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    QTest::newRow("missing") << QByteArray("NONE") << ": cannot be read (No such file or directory)";
    QTest::newRow("empty") << QByteArray() << ": empty, not a recording";
    QTest::newRow("gzip-compressed") << gzip.readAllStandardOutput() << ": gzip-compressed: gunzip it first";
    QTest::newRow("cut short in its last line")
        << whole.chopped(10) << u":%1: cut short (no line end)"_qs.arg(whole.count('\n'));
}

// A recording that cannot be used is the test's broken input, not a program
// that did something else: said before anything runs, with a status of its
// own. A pipe, read only by the replay, ends the run once it is found cut.
void ReplayRunnerTest::unusableRecordingHasItsOwnStatus()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, why);
    const QString file = folder_.filePath(QStringLiteral("unusable.jsonl"));
    const QString ran = folder_.filePath(QStringLiteral("ran"));
    QFile::remove(file);
    QFile::remove(ran);
    if (contents != "NONE") {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(contents), contents.size());
    }
    const ProgramResult result = RunProgram(QStringLiteral(KELDAX_REPLAY_PATH),
                                            {"-f", "--strict", "--fast", file, "--", "touch", ran}, Environment());
    QCOMPARE(result.errLines, QStringList{"keldax-replay: " + file + why + "; nothing run"});
    QCOMPARE(result.exitCode, 5);
    QVERIFY(!QFileInfo::exists(ran));

    if (!QTest::currentDataTag() || QByteArray(QTest::currentDataTag()) != "cut short in its last line")
        return;
    const ProgramResult piped = RunProgram(
        QStringLiteral("/bin/sh"),
        {"-c", u"cat '%1' | \"$0\" -f --strict --fast /dev/stdin -- keldaxctl list"_qs.arg(file), KELDAX_REPLAY_PATH},
        Environment());
    QCOMPARE(piped.errLines.filter(u"keldax-replay: "_qs), QStringList{"keldax-replay: /dev/stdin" + why});
    QCOMPARE(piped.exitCode, 5);
}

QTEST_GUILESS_MAIN(ReplayRunnerTest)
#include "replay_runner_test.moc"
