/*
 * Starts a program with its output and error streams on two pipes, gathers both as they arrive,
 * and reports how it ended. The pipes are emptied by one polling read, which the waiting functions
 * call in turn so that the child does not stall on a full pipe. The wait status doubles as the
 * mark that the child was reaped: while it is negative the pid is still the child's and may be
 * signalled. Whichever function reaps the child must therefore store the status.
 */
#include "tests/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace {

// Generous on purpose: only a broken program takes this long.
constexpr int DeadlineMs = 20000;

// Copies the test's environment into a map so that a change replaces a variable rather than adding
// a second one. Only the first equals sign separates: A=B=C sets A to B=C.
std::vector<std::string> Environment(const QStringList &changes)
{
    std::map<std::string, std::string> variables;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        variables[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    for (const QString &change : changes) {
        if (change.contains(u'='))
            variables[change.section(u'=', 0, 0).toStdString()] = change.section(u'=', 1).toStdString();
        else
            variables.erase(change.toStdString());
    }
    std::vector<std::string> list;
    for (const auto &[name, value] : variables)
        list.push_back(name + "=" + value);
    return list;
}

// The pointers lead into the strings passed in, which must outlive them and stay unchanged. The
// null at the end is what exec needs to find the end of the list.
std::vector<char *> Pointers(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProgram::ChildProgram(const QString &path, const QStringList &arguments, const QStringList &environment,
                           const QStringList &launcher)
{
    std::vector<std::string> argv, envp = Environment(environment);
    for (const QString &argument : launcher + QStringList{path} + arguments)
        argv.push_back(argument.toStdString());
    // Everything that allocates is done before the fork. In a process with several threads the
    // child may inherit a locked heap, so between fork and exec it makes system calls only.
    std::vector<char *> argvPointers = Pointers(argv), envpPointers = Pointers(envp);
    int out[2], err[2];
    // Close-on-exec keeps these descriptors out of other programs, where a stray write end would
    // hold off the end of the stream. The copies made by dup2 do not inherit the flag, so the
    // child keeps its two streams.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        qFatal("cannot make pipes for %s", qPrintable(path));
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execvpe(argvPointers[0], argvPointers.data(), envpPointers.data());
        // Reached only when exec failed. _exit leaves the buffers copied from the test unflushed,
        // and 127 is the shell's code for a command not found.
        _exit(127);
    }
    // While the test held a write end itself, its reads would never see the end of the pipe.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (pid_ < 0)
        qFatal("cannot start %s", qPrintable(path));
}

ChildProgram::~ChildProgram()
{
    if (status_ < 0 && pid_ > 0)
        Kill();
    close(out_);
    close(err_);
}

bool ChildProgram::Read(int milliseconds)
{
    // poll skips negative descriptors, so a pipe already closed can stay in the array.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const nfds_t open = (out_ >= 0 ? 1 : 0) + (err_ >= 0 ? 1 : 0);
    if (open == 0)
        return false;
    // A timeout or an interrupted poll also answers true, as the pipes are still open; callers
    // keep their own deadline.
    if (poll(fds, 2, milliseconds) <= 0)
        return true;
    for (pollfd &fd : fds) {
        // Any event leads to a read, not just POLLIN: a hang-up without data shows up as a read of
        // 0, which closes that pipe.
        if (fd.fd < 0 || fd.revents == 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(fd.fd, buffer, sizeof buffer);
        QByteArray &text = fd.fd == out_ ? outText_ : errText_;
        if (got > 0) {
            text.append(buffer, got);
        } else {
            close(fd.fd);
            (fd.fd == out_ ? out_ : err_) = -1;
        }
    }
    return true;
}

bool ChildProgram::WaitForLine(const QString &line)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeadlineMs);
    // The text is searched before the pipe's state is looked at, so a line that arrived just
    // before the end still counts.
    while (!QString::fromUtf8(outText_).split(u'\n').contains(line)) {
        if (std::chrono::steady_clock::now() > deadline || out_ < 0)
            return false;
        Read(100);
    }
    return true;
}

void ChildProgram::Kill()
{
    if (status_ >= 0)
        return;  // reaped already: the pid may be another's now
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
}

bool ChildProgram::WaitUntilStopped()
{
    int status = 0;
    if (status_ >= 0 || waitpid(pid_, &status, WUNTRACED) != pid_)
        return false;
    if (WIFSTOPPED(status))
        return true;
    // The program ended and waitpid has reaped it, so the status is kept for Finish, and Kill
    // leaves the pid alone.
    status_ = status;
    return false;
}

void ChildProgram::Continue()
{
    if (status_ < 0)
        kill(pid_, SIGCONT);
}

// Reads between the checks for the end, since a child blocked on a full pipe would never finish.
// At the deadline it returns the default result and leaves the child running, for the destructor
// to kill.
ProgramResult ChildProgram::Finish()
{
    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeadlineMs);
    while (status_ < 0 && std::chrono::steady_clock::now() < deadline) {
        Read(10);
        // waitpid answers 0 while the child runs; the status is then set back to -1, which stands
        // for not reaped.
        if (waitpid(pid_, &status_, WNOHANG) != pid_)
            status_ = -1;
    }
    while ((out_ >= 0 || err_ >= 0) && std::chrono::steady_clock::now() < deadline)
        Read(50);  // what the program wrote before it ended
    if (status_ < 0)
        return result;
    result.exitedNormally = WIFEXITED(status_);
    result.exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    result.out = QString::fromUtf8(outText_).trimmed();
    result.errLines = QString::fromUtf8(errText_).split(u'\n', Qt::SkipEmptyParts);
    return result;
}

ProgramResult RunProgram(const QString &path, const QStringList &arguments, const QStringList &environment)
{
    return ChildProgram(path, arguments, environment).Finish();
}
