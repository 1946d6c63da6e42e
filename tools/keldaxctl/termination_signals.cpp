#include "termination_signals.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace kctl {

namespace {

constexpr std::array<int, 4> HandledSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Written by the constructor before the handlers are installed.
volatile std::sig_atomic_t writeFd = -1;

// Async-signal-safe: write(2) only, errno kept for the interrupted code.
void OnSignal(int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = char(signalNumber);  // every handled number fits
    [[maybe_unused]] const ssize_t written = ::write(writeFd, &byte, 1);  // a full pipe already wakes the loop
    errno = savedErrno;
}

void SetHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : HandledSignals)
        sigaction(signal, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0)
        throw std::runtime_error("cannot create the socket pair for signal handling");
    writeFd = fds_[0];
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
    SetHandler(&OnSignal);
}

TerminationSignals::~TerminationSignals()
{
    SetHandler(SIG_DFL);
    writeFd = -1;
    delete notifier_;  // before its descriptor closes
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void TerminationSignals::Drain()
{
    char bytes[64];
    int first = 0;
    for (ssize_t got; (got = ::read(fds_[1], bytes, sizeof bytes)) > 0;)
        if (first == 0)
            first = bytes[0];
    if (first != 0)
        emit received(first);
}

}  // namespace kctl
