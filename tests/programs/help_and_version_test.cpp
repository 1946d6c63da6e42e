// --help and --version of every program: written whole on standard output
// with status 0, or, when standard output takes nothing (a full disk), one
// line on stderr naming the program and what failed, with status 1; into a
// pipe whose reader has gone, status 141 as SIGPIPE gives, without a word.
#include "tests/child_program.h"

#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ClosedPipeEnd {
    int status;  // as a shell shows it: 128 + the signal that ended it
    QByteArray err;
};

// Runs the program with standard output a pipe nobody reads any more, and
// SIGPIPE as a shell leaves it (its default), or ignored.
ClosedPipeEnd RunIntoClosedPipe(const QString &path, const QString &option, bool ignorePipeSignal)
{
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        qFatal("cannot make pipes");
    close(out[0]);
    const QByteArray program = path.toLocal8Bit(), argument = option.toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, ignorePipeSignal ? SIG_IGN : SIG_DFL);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execl(program.constData(), program.constData(), argument.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    QByteArray said;
    char buffer[4096];
    for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, got);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), said};
}

}  // namespace

class HelpAndVersionTest : public QObject {
    Q_OBJECT

private slots:
    void writtenOrSaidLost_data();
    void writtenOrSaidLost();
};

void HelpAndVersionTest::writtenOrSaidLost_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("firstLine");  // its start

    const std::pair<const char *, const char *> programs[] = {
        {KELDAXCTL_PATH, "keldaxctl"},
        {KELDAX_SIM_COMMAND_PATH, "keldax-sim"},
        {KELDAX_RECORD_PATH, "keldax-record"},
        {KELDAX_REPLAY_PATH, "keldax-replay"},
        {KELDAX_RECORDING_PATH, "keldax-recording"},
    };
    for (const auto &[path, name] : programs) {
        const QString shown = QString::fromLatin1(name);
        // Qt writes keldaxctl's usage line.
        const QString usage = shown == u"keldaxctl" ? QStringLiteral("Usage: ") : QStringLiteral("usage: ");
        QTest::addRow("%s --help", name) << QString::fromLatin1(path) << shown << "--help" << usage + shown + u' ';
        QTest::addRow("%s -h", name) << QString::fromLatin1(path) << shown << "-h" << usage + shown + u' ';
        QTest::addRow("%s --version", name) << QString::fromLatin1(path) << shown << "--version"
                                            << shown + QStringLiteral(" " KELDAX_VERSION);
    }
}

void HelpAndVersionTest::writtenOrSaidLost()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, option);
    QFETCH(QString, firstLine);

    const ProgramResult written = RunProgram(path, {option});
    QCOMPARE(written.exitCode, 0);
    QCOMPARE(written.errLines, QStringList());
    QVERIFY2(written.out.startsWith(firstLine), qPrintable(written.out));

    const ProgramResult lost =
        RunProgram(QStringLiteral("/bin/sh"), {"-c", "exec \"$0\" \"$@\" >/dev/full", path, option});
    QVERIFY(lost.exitedNormally);
    QCOMPARE(lost.exitCode, 1);
    QCOMPARE(lost.errLines,
             QStringList{name + QStringLiteral(": cannot write standard output: No space left on device")});

    for (const bool ignored : {false, true}) {
        const ClosedPipeEnd closed = RunIntoClosedPipe(path, option, ignored);
        QCOMPARE(closed.status, 128 + SIGPIPE);
        QCOMPARE(closed.err, QByteArray());
    }
}

QTEST_GUILESS_MAIN(HelpAndVersionTest)
#include "help_and_version_test.moc"
