#include "runner/program_run.h"

#include "driver/keldax_text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace keldax {

namespace {

constexpr std::array<int, 4> Watched{SIGINT, SIGTERM, SIGHUP, SIGCHLD};
// How long a stopped program's processes have to end on SIGTERM before
// SIGKILL ends them.
constexpr int StopGraceMs = 1000;

int signalWrite = -1;
// What the runner was given, for the program to be given the same: an
// ignored signal stays ignored, a blocked one blocked.
std::array<struct sigaction, Watched.size()> givenActions{};
sigset_t givenMask;

void OnSignal(int number)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = write(signalWrite, &byte, 1);
    errno = savedErrno;
}

sigset_t WatchedSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : Watched)
        sigaddset(&set, signal);
    return set;
}

void Handle()
{
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Asked apart from the change: a sanitizer's interceptor does not
    // report the old action along with a new one.
    for (std::size_t i = 0; i < Watched.size(); ++i) {
        sigaction(Watched[i], nullptr, &givenActions[i]);
        sigaction(Watched[i], &action, nullptr);
    }
}

// The terminal whose foreground the runner is, if any: the program's
// process group takes it over while it runs, so that it reads the terminal
// and takes Ctrl-C and Ctrl-Z as it would without the runner.
int ForegroundTerminal()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (isatty(fd) && tcgetpgrp(fd) == getpgrp())
            return fd;
    return -1;
}

// Gives the terminal to `group`; SIGTTOU, which a process outside the
// foreground gets for asking, is held off meanwhile.
void GiveTerminal(int terminal, pid_t group)
{
    if (terminal < 0)
        return;
    sigset_t hold, before;
    sigemptyset(&hold);
    sigaddset(&hold, SIGTTOU);
    sigprocmask(SIG_BLOCK, &hold, &before);
    tcsetpgrp(terminal, group);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

[[noreturn]] void Exec(const ProgramRun &run, int failure, int terminal)
{
    // A process group of its own: a signal to the runner, and the end of a
    // run that must stop, reach every process the program starts.
    setpgid(0, 0);
    GiveTerminal(terminal, getpid());
    for (std::size_t i = 0; i < Watched.size(); ++i)
        sigaction(Watched[i], &givenActions[i], nullptr);
    sigprocmask(SIG_SETMASK, &givenMask, nullptr);
    if (run.beforeExec)
        run.beforeExec();
    kstartup::CloseAsGiven(run.closedAtStart);
    execvp(run.program[0], run.program.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(failure, &error, sizeof error);
    _exit(127);
}

// Whether a report asked for the program to be stopped.
bool Drain(const ProgramRun &run)
{
    bool stop = false;
    if (run.reports < 0)
        return stop;
    char message[512];
    ssize_t length;
    while ((length = recv(run.reports, message, sizeof message, MSG_DONTWAIT)) > 0)
        stop = run.onReport(std::string_view(message, std::size_t(length))) || stop;
    return stop;
}

int ExitStatus(int status)
{
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace

std::string AbsolutePath(const std::string &path)
{
    if (path.empty() || path.front() == '/')
        return path;
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) ? std::string(folder) + '/' + path : path;
}

int Run(const ProgramRun &run, bool &started)
{
    started = false;
    int signals[2];
    int failure[2];
    if (pipe2(signals, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(failure, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "%s: cannot start %s: %s\n", program_invocation_short_name, keldax::PrintableText(run.program[0]).c_str(),
                     std::strerror(errno));
        return 1;
    }
    signalWrite = signals[1];
    // Blocked until the child has put back what it was given, so that no
    // signal reaches it through the runner's handler.
    const sigset_t watched = WatchedSet();
    sigprocmask(SIG_BLOCK, &watched, &givenMask);
    Handle();

    const int terminal = ForegroundTerminal();
    const pid_t child = fork();
    if (child == 0) {
        close(failure[0]);
        Exec(run, failure[1], terminal);
    }
    const int forkError = errno;
    if (child > 0)
        setpgid(child, child);  // also here: no signal may find the group not made yet
    sigprocmask(SIG_UNBLOCK, &watched, nullptr);
    close(failure[1]);
    if (child < 0) {
        std::fprintf(stderr, "%s: cannot start %s: %s\n", program_invocation_short_name, keldax::PrintableText(run.program[0]).c_str(),
                     std::strerror(forkError));
        return 1;
    }
    // The exec closes the pipe; a child that could not exec says why in it.
    int execError = 0;
    ssize_t got;
    while ((got = read(failure[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    close(failure[0]);
    started = got == 0;

    int status = 0;
    // Once a report asked for the end: when SIGKILL follows SIGTERM.
    std::optional<std::chrono::steady_clock::time_point> killAt;
    const auto stop = [&] {
        if (killAt)
            return;
        kill(-child, SIGTERM);
        killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(StopGraceMs);
    };
    for (;;) {
        int timeout = -1;
        if (killAt) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*killAt - std::chrono::steady_clock::now());
            timeout = int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        std::array<pollfd, 2> watch{{{signals[0], POLLIN, 0}, {run.reports, POLLIN, 0}}};
        if (poll(watch.data(), run.reports >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR) {
            waitpid(child, &status, 0);  // nothing left to watch but the end
            break;
        }
        if ((watch[1].revents & POLLIN) && Drain(run))
            stop();
        if (killAt && std::chrono::steady_clock::now() >= *killAt)
            kill(-child, SIGKILL);
        unsigned char byte;
        while (read(signals[0], &byte, 1) == 1)
            if (byte != SIGCHLD)
                kill(-child, byte);
        const pid_t changed = waitpid(child, &status, WNOHANG | WUNTRACED);
        if (changed == child && WIFSTOPPED(status)) {
            // Ctrl-Z on the program's terminal: the runner stops too, so that
            // its shell takes the terminal back, and goes on with it.
            GiveTerminal(terminal, getpgrp());
            kill(getpid(), SIGSTOP);
            GiveTerminal(terminal, child);
            kill(-child, SIGCONT);
        } else if (changed == child) {
            break;
        }
    }
    GiveTerminal(terminal, getpgrp());
    if (Drain(run))
        stop();
    if (killAt) {
        // What of the program outlived its first process has the rest of
        // the grace, then goes.
        while (kill(-child, 0) == 0 && std::chrono::steady_clock::now() < *killAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(-child, SIGKILL);
    }
    if (!started) {
        std::fprintf(stderr, "%s: cannot run %s: %s\n", program_invocation_short_name, keldax::PrintableText(run.program[0]).c_str(),
                     std::strerror(execError));
        return execError == ENOENT ? 127 : 126;
    }
    return ExitStatus(status);
}

}  // namespace keldax
