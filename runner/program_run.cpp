#include "runner/program_run.h"

#include "driver/keldax_text.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace keldax {

namespace {

constexpr std::array<int, 4> Watched{SIGINT, SIGTERM, SIGHUP, SIGCHLD};
// Set on a signal's byte when the terminal sent it (Ctrl-C): the program, in
// the same foreground process group, got it too and must not get it twice.
constexpr unsigned char FromTerminal = 0x80;

int signalWrite = -1;
// What the runner was given, for the program to be given the same: an
// ignored signal stays ignored, a blocked one blocked.
std::array<struct sigaction, Watched.size()> givenActions{};
sigset_t givenMask;

void OnSignal(int number, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number | (info->si_code == SI_KERNEL ? FromTerminal : 0));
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
    action.sa_sigaction = &OnSignal;
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    // Asked apart from the change: a sanitizer's interceptor does not
    // report the old action along with a new one.
    for (std::size_t i = 0; i < Watched.size(); ++i) {
        sigaction(Watched[i], nullptr, &givenActions[i]);
        sigaction(Watched[i], &action, nullptr);
    }
}

[[noreturn]] void Exec(const ProgramRun &run, int failure)
{
    for (std::size_t i = 0; i < Watched.size(); ++i)
        sigaction(Watched[i], &givenActions[i], nullptr);
    sigprocmask(SIG_SETMASK, &givenMask, nullptr);
    if (run.beforeExec)
        run.beforeExec();
    execvp(run.program[0], run.program.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(failure, &error, sizeof error);
    _exit(127);
}

void Drain(const ProgramRun &run)
{
    if (run.reports < 0)
        return;
    char message[512];
    ssize_t length;
    while ((length = recv(run.reports, message, sizeof message, MSG_DONTWAIT)) > 0)
        run.onReport(std::string_view(message, std::size_t(length)));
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

    const pid_t child = fork();
    if (child == 0) {
        close(failure[0]);
        Exec(run, failure[1]);
    }
    const int forkError = errno;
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
    for (;;) {
        std::array<pollfd, 2> watch{{{signals[0], POLLIN, 0}, {run.reports, POLLIN, 0}}};
        if (poll(watch.data(), run.reports >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
            waitpid(child, &status, 0);  // nothing left to watch but the end
            break;
        }
        if (watch[1].revents & POLLIN)
            Drain(run);
        unsigned char byte;
        while (read(signals[0], &byte, 1) == 1) {
            const int number = byte & ~FromTerminal;
            if (number != SIGCHLD && !(byte & FromTerminal))
                kill(child, number);
        }
        if (waitpid(child, &status, WNOHANG) == child)
            break;
    }
    Drain(run);
    if (!started) {
        std::fprintf(stderr, "%s: cannot run %s: %s\n", program_invocation_short_name, keldax::PrintableText(run.program[0]).c_str(),
                     std::strerror(execError));
        return execError == ENOENT ? 127 : 126;
    }
    return ExitStatus(status);
}

}  // namespace keldax
