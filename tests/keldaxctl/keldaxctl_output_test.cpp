// What keldaxctl writes is true or said to be lost: standard output that
// cannot take a line (a full disk, a closed descriptor) ends the command
// with status 1 and one line; a reader that went ends it with 141 whatever
// it was writing; output nobody reads holds no command past its timeout; a
// dump whose end cannot be written is an error; a dump that never got a
// value is not left behind; JSON times are fixed microseconds in time order.
#include "tests/keldaxctl/keldaxctl_process.h"
#include "tests/keldaxctl/unread_pipe.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

namespace {

const QString cannotWriteStdout = QStringLiteral("keldaxctl: cannot write standard output: No space left on device");

struct Ended {
    int exitCode;
    QStringList errLines;
};

// keldaxctl with standard output into /dev/full, which takes no byte.
Ended RunIntoFullDevice(const QStringList &arguments, const QString &bank)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_SIM_BANK"), bank);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(KELDAXCTL_PATH), arguments);
    if (!process.waitForFinished(60000))
        return {-1, {QStringLiteral("did not end within a minute")}};
    QStringList lines = QString::fromUtf8(process.readAllStandardError()).split(u'\n');
    lines.removeLast();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, lines};
}

}  // namespace

class KeldaxctlOutputTest : public QObject {
    Q_OBJECT

private slots:
    void fullStandardOutputIsAnError_data();
    void fullStandardOutputIsAnError();
    void closedPipeEndsThePulseWith141();
    void closedStandardDescriptor_data();
    void closedStandardDescriptor();
    void unreadOutputEndsAtTheTimeout_data();
    void unreadOutputEndsAtTheTimeout();
    void lostDumpEndIsAnError_data();
    void lostDumpEndIsAnError();
    void failedDumpEndsTheCommand_data();
    void failedDumpEndsTheCommand();
    void fullFileSystemIsNamed();
    void failureBeforeTheFirstValueLeavesNoDump_data();
    void failureBeforeTheFirstValueLeavesNoDump();
    void jsonTimesAreFixedAndInOrder();

private:
    QTemporaryDir dir_;
};

void KeldaxctlOutputTest::fullStandardOutputIsAnError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("bank");
    QTest::newRow("list") << QStringList{"list"} << QString();
    QTest::newRow("list --json") << QStringList{"list", "--json"} << QString();
    QTest::newRow("read") << QStringList{"read", "0", "0"} << QString();
    QTest::newRow("write --json") << QStringList{"write", "0", "4", "a5", "-w", "8", "--json"} << QString();
    QTest::newRow("wait") << QStringList{"wait", "0", "-n", "5"} << QStringLiteral("cos2:200");
    QTest::newRow("wait --json") << QStringList{"wait", "0", "-n", "5", "--json"} << QStringLiteral("cos2:200");
    QTest::newRow("pulse") << QStringList{"pulse", "1", "B0"} << QString();
    QTest::newRow("watch --json") << QStringList{"watch", "0", "0", "-n", "3", "--json"} << QStringLiteral("plain:100");
    QTest::newRow("help") << QStringList{"--help"} << QString();
    QTest::newRow("version") << QStringList{"--version"} << QString();
}

// A running command ends at its first lost line, as on a signal, and says
// so in one line after its own talk.
void KeldaxctlOutputTest::fullStandardOutputIsAnError()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, bank);
    const Ended ended = RunIntoFullDevice(arguments, bank);
    QVERIFY2(!ended.errLines.isEmpty() && ended.errLines.last() == cannotWriteStdout,
             qPrintable(ended.errLines.join(u'\n')));
    QCOMPARE(ended.errLines.count(cannotWriteStdout), 1);
    QCOMPARE(ended.exitCode, 1);
}

// The train lasts about 0.2 s after START's burst of lines, so head has gone
// before the next line: every run, not only when the timing happens to suit.
void KeldaxctlOutputTest::closedPipeEndsThePulseWith141()
{
    for (int run = 1; run <= 5; ++run) {
        QProcess shell;
        const QString script = QStringLiteral(R"("$0" pulse 1 B0 | head -n 3 >/dev/null; exit "${PIPESTATUS[0]}")");
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral(KELDAXCTL_PATH)});
        QVERIFY(shell.waitForFinished(60000));
        QVERIFY2(shell.exitCode() == 128 + SIGPIPE,
                 qPrintable(QStringLiteral("run %1 ended %2").arg(run).arg(shell.exitCode())));
        QCOMPARE(shell.readAllStandardError(), QByteArray());  // a closed pipe is no error to talk about
    }
}

void KeldaxctlOutputTest::closedStandardDescriptor_data()
{
    QTest::addColumn<QString>("redirection");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    const QString badStdout = QStringLiteral("keldaxctl: cannot write standard output: Bad file descriptor\n");
    QTest::newRow("wait, standard output") << ">&-" << QStringList{"wait", "0", "-n", "5", "-t", "1"} << 1 << badStdout;
    QTest::newRow("watch, standard output") << ">&-" << QStringList{"watch", "0", "0", "-t", "1"} << 1 << badStdout;
    QTest::newRow("list, standard output") << ">&-" << QStringList{"list"} << 1 << badStdout;
    QTest::newRow("wait, standard output read-only")
        << ">/dev/null 1<&0" << QStringList{"wait", "0", "-n", "5", "-t", "1"} << 1 << badStdout;
    // Nothing can say it; the wait still runs to its timeout.
    QTest::newRow("wait, standard error") << "2>&-" << QStringList{"wait", "0", "-n", "5", "-t", "1"} << 3 << QString();
}

// A wait or watch that could print nothing ends at once, and says why where
// it can; one whose talk has nowhere to go still waits as asked, its data on
// standard output alone.
void KeldaxctlOutputTest::closedStandardDescriptor()
{
    QFETCH(QString, redirection);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    KeldaxctlProcess run(arguments, {}, {"bash", "-c", "exec \"$0\" \"$@\" " + redirection});
    const KeldaxctlResult result = run.Finish();
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.err, err);
}

void KeldaxctlOutputTest::unreadOutputEndsAtTheTimeout_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("dump");  // the unread pipe: --vcd's FIFO, else standard output
    QTest::newRow("wait --json, standard output") << QStringList{"wait", "0", "--json", "-t", "1"} << false;
    QTest::newRow("watch, standard output") << QStringList{"watch", "0", "0", "-t", "1"} << false;
    QTest::newRow("wait, --vcd FIFO") << QStringList{"wait", "0", "-t", "1"} << true;
    QTest::newRow("pulse, --vcd FIFO") << QStringList{"pulse", "1", "B0", "-t", "1"} << true;
}

// The pipe is full before the command starts, so its first write waits
// (the wait's first event, the watch's first value, the dump's header or
// its end): the timeout ends it, with status 1 and a line that names what
// was not written, however long the reader sleeps.
void KeldaxctlOutputTest::unreadOutputEndsAtTheTimeout()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, dump);
    const QString fifo = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    UnreadPipe unread(dump ? fifo : QString());
    QVERIFY(unread.readEnd >= 0 && unread.writeEnd >= 0);
    unread.Fill();
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    if (!dump)
        child.setChildProcessModifier([fd = unread.writeEnd] { ::dup2(fd, STDOUT_FILENO); });
    child.start(QStringLiteral(KELDAXCTL_PATH), arguments + (dump ? QStringList{"--vcd", fifo} : QStringList{}));
    QVERIFY(child.waitForStarted(-1));
    const bool ended = child.waitForFinished(30000);
    unread.Close();
    child.waitForFinished(-1);
    QVERIFY2(ended, "still held by the write 30 s after its timeout of 1 s");
    const QString err = QString::fromUtf8(child.readAllStandardError());
    const QString what = dump ? fifo : QStringLiteral("standard output");
    QVERIFY2(err.endsWith("keldaxctl: cannot write " + what + ": nothing took it before the timeout\n"),
             qPrintable(err));
    QCOMPARE(child.exitCode(), 1);
}

void KeldaxctlOutputTest::lostDumpEndIsAnError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("bank");
    QTest::newRow("wait") << QStringList{"wait", "0", "-n", "3"} << QStringLiteral("cos2:200");
    QTest::newRow("pulse") << QStringList{"pulse", "1", "B0", "--auto-out"} << QString();
    QTest::newRow("watch") << QStringList{"watch", "0", "0", "-n", "3"} << QStringLiteral("plain:100");
}

void KeldaxctlOutputTest::lostDumpEndIsAnError()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, bank);
    const KeldaxctlResult result = RunKeldaxctl(arguments + QStringList{"--vcd", "/dev/full"}, bank);
    QVERIFY2(result.err.endsWith(QStringLiteral("keldaxctl: cannot write /dev/full: No space left on device\n")),
             qPrintable(result.err));
    QCOMPARE(result.exitCode, 1);
}

void KeldaxctlOutputTest::failedDumpEndsTheCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("wait, no count, no timeout") << QStringList{"wait", "0"};
    QTest::newRow("watch, no count, no timeout") << QStringList{"watch", "0", "0"};
}

// A command that would run on for good, an overnight capture, ends at its
// dump's first failed write instead of recording nothing more unsaid.
void KeldaxctlOutputTest::failedDumpEndsTheCommand()
{
    QFETCH(QStringList, arguments);
    const KeldaxctlResult result = RunKeldaxctl(arguments + QStringList{"--vcd", "/dev/full"}, QString());
    QVERIFY2(result.err.endsWith(QStringLiteral("keldaxctl: cannot write /dev/full: No space left on device\n")),
             qPrintable(result.err));
    QCOMPARE(result.exitCode, 1);
}

// A file system that fills in the middle of a write takes part of it: the
// rest's failure is named by errno, never "Unknown error". A 16 KiB tmpfs
// mounted in a mount namespace of the run's own, gone with it.
void KeldaxctlOutputTest::fullFileSystemIsNamed()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")});
    if (!probe.waitForFinished(-1) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("a tmpfs of the test's own takes root (unshare --mount)");
    QTemporaryDir mountPoint;
    const QString file = mountPoint.filePath(QStringLiteral("wait.vcd"));
    const QString script = QStringLiteral(
        R"(mount -t tmpfs -o size=16k tmpfs "$1" || exit 99; exec "$0" wait 0 -n 5000 --vcd "$1/wait.vcd")");
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_SIM_BANK"), QStringLiteral("cos2:storm"));
    run.setProcessEnvironment(environment);
    run.setStandardOutputFile(QProcess::nullDevice());
    run.start(QStringLiteral("unshare"), {"--mount", "--propagation", "private", "bash", "-c", script,
                                          QStringLiteral(KELDAXCTL_PATH), mountPoint.path()});
    QVERIFY(run.waitForFinished(60000));
    const QString err = QString::fromUtf8(run.readAllStandardError());
    QVERIFY2(err.endsWith("keldaxctl: cannot write " + file + ": No space left on device\n"), qPrintable(err));
    QCOMPARE(run.exitCode(), 1);
}

void KeldaxctlOutputTest::failureBeforeTheFirstValueLeavesNoDump_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("pulse on no such card") << QStringList{"pulse", "9", "A0"};
    QTest::newRow("wait on a card without COS") << QStringList{"wait", "2"};
    QTest::newRow("watch on no such card") << QStringList{"watch", "5", "0"};
}

void KeldaxctlOutputTest::failureBeforeTheFirstValueLeavesNoDump()
{
    QFETCH(QStringList, arguments);
    const QString file = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".vcd");
    const KeldaxctlResult result = RunKeldaxctl(arguments + QStringList{"--vcd", file});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(!QFile::exists(file), "a dump without wires was left behind");
}

// A storm makes the first interrupt come at once after the request; the
// runs repeat because a wrong order was a race.
void KeldaxctlOutputTest::jsonTimesAreFixedAndInOrder()
{
    const QRegularExpression fixedTime(QStringLiteral(R"("time":(\d+\.\d{6})[,}])"));
    for (int run = 1; run <= 10; ++run) {
        const KeldaxctlResult result = RunKeldaxctl({"wait", "0", "-n", "20", "--json"}, QStringLiteral("cos2:storm"));
        QVERIFY2(result.exitCode == 0,
                 qPrintable(QStringLiteral("run %1: exit %2: %3").arg(run).arg(result.exitCode).arg(result.err)));
        double previous = 0;
        for (const QString &line : result.out) {
            const QRegularExpressionMatch time = fixedTime.match(line);
            QVERIFY2(time.hasMatch(), qPrintable("no fixed time in " + line));
            const double seconds = QJsonDocument::fromJson(line.toUtf8()).object()[u"time"].toDouble();
            QCOMPARE(seconds, time.captured(1).toDouble());
            QVERIFY2(seconds >= previous, qPrintable(QStringLiteral("run %1: %2 after a line at %3")
                                                         .arg(run)
                                                         .arg(line)
                                                         .arg(previous, 0, 'f', 6)));
            previous = seconds;
        }
    }
}

QTEST_GUILESS_MAIN(KeldaxctlOutputTest)
#include "keldaxctl_output_test.moc"
