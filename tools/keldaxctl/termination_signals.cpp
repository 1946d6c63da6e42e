#include "tools/keldaxctl/termination_signals.h"

#include "tools/keldaxctl/descriptor_write.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace kctl {

namespace {

constexpr std::array<int, 4> HandledSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Set by the constructor before the handlers are installed.
volatile std::sig_atomic_t writeFd = -1;
int readFd = -1;
// Lock-free, so the handler may set it on any thread.
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Async-signal-safe: a lock-free atomic and write(2), errno kept for the
// interrupted code.
void OnSignal(int signalNumber)
{
    const int savedErrno = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, signalNumber);
    const auto byte = char(signalNumber);  // every handled number fits
    [[maybe_unused]] const ssize_t written = ::write(writeFd, &byte, 1);  // a full socket already wakes the loop
    errno = savedErrno;
}

const sigset_t &HandledSet()
{
    static const sigset_t set = [] {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int signal : HandledSignals)
            sigaddset(&signals, signal);
        return signals;
    }();
    return set;
}

// A signal ignored when the program started (nohup, a script's background
// job) is left ignored: whoever started us asked for that.
void SetHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : HandledSignals) {
        struct sigaction inherited = {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace

TerminationSignals::TerminationSignals()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("cannot create the socket pair for signal handling");
    // On a closed standard descriptor our socket would take a line meant
    // for standard output or error, and read it as a signal.
    fds[0] = AboveStandard(fds[0]);
    fds[1] = AboveStandard(fds[1]);
    if (fds[0] < 0 || fds[1] < 0)
        throw std::runtime_error("cannot move the signal handling's sockets above the standard descriptors");
    writeFd = fds[0];
    readFd = fds[1];
    SetHandler(&OnSignal);
    sigprocmask(SIG_UNBLOCK, &HandledSet(), nullptr);
}

// After the last byte a signal has nothing left to end: blocked, it waits
// for the exit, which keeps the status already decided.
TerminationSignals::~TerminationSignals()
{
    sigprocmask(SIG_BLOCK, &HandledSet(), nullptr);
    ::close(writeFd);
    ::close(readFd);
    writeFd = -1;
    readFd = -1;
}

int TerminationSignals::Descriptor()
{
    return readFd;
}

int TerminationSignals::First()
{
    char bytes[64];
    while (::read(readFd, bytes, sizeof bytes) > 0) {
    }
    return firstSignal;
}

int TerminationSignals::Caught()
{
    return firstSignal;
}

}  // namespace kctl
