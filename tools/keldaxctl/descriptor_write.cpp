#include "tools/keldaxctl/descriptor_write.h"

#include "tools/keldaxctl/termination_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

namespace kctl {

namespace {

using Clock = std::chrono::steady_clock;

// One grace for the whole program, from the first write that saw a signal:
// several blocked descriptors do not add up their waits.
std::optional<Clock::time_point> giveUpAt;
// The command's timeout.
std::optional<Clock::time_point> timeoutAt;

// Milliseconds to wait for until `at`, rounded up, never below 0.
int MillisecondsUntil(Clock::time_point at)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now());
    return int(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// 0 once `fd` can take bytes, waiting until it can; EINTR once a signal
// came and the grace is over, ETIMEDOUT once the timeout is.
int WaitForRoom(int fd)
{
    for (;;) {
        const bool signalled = TerminationSignals::Caught() != 0;
        if (signalled && !giveUpAt)
            giveUpAt = Clock::now() + SignalGrace;
        const bool timed = timeoutAt && (!signalled || *timeoutAt < *giveUpAt);
        int timeout = -1;
        if (timed)
            timeout = MillisecondsUntil(*timeoutAt);
        else if (signalled)
            timeout = MillisecondsUntil(*giveUpAt);
        // Descriptor() is -1 without signal handling (the tests of the
        // writer); poll(2) passes over it.
        pollfd fds[2] = {{fd, POLLOUT, 0}, {TerminationSignals::Descriptor(), POLLIN, 0}};
        const int ready = ::poll(fds, signalled ? 1 : 2, timeout);
        if (ready > 0 && fds[0].revents != 0)
            return 0;  // room, or an error write(2) will name
        if (ready < 0 && errno != EINTR)
            return 0;
        // poll(2) may wake a hair before its time: the clock decides.
        if (timed && Clock::now() >= *timeoutAt)
            return ETIMEDOUT;
        if (signalled && !timed && Clock::now() >= *giveUpAt)
            return EINTR;
    }
}

}  // namespace

void GiveUpWaitingAt(Clock::time_point at)
{
    timeoutAt = at;
}

int AboveStandard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

bool IsStream(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
}

int WriteAll(int fd, bool stream, const char *data, std::size_t size, std::size_t *written)
{
    std::size_t ignored = 0;
    std::size_t &total = written ? *written : ignored;
    total = 0;
    // A pipe, FIFO, socket or terminal that polls writable takes PIPE_BUF
    // bytes without blocking, not always more; a file takes everything, at
    // once, so it is polled only once a signal came (which starts the grace):
    // a line per interrupt costs no poll(2).
    while (size > 0) {
        const bool late = TerminationSignals::Caught() != 0 || (timeoutAt && Clock::now() >= *timeoutAt);
        if (stream || late)
            if (const int error = WaitForRoom(fd); error != 0)
                return error;
        const ssize_t taken = ::write(fd, data, stream ? std::min<std::size_t>(size, PIPE_BUF) : size);
        if (taken < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (taken < 0)
            return errno;
        if (taken == 0)
            return EIO;
        data += taken;
        size -= std::size_t(taken);
        total += std::size_t(taken);
    }
    return 0;
}

std::string WriteErrorText(int error)
{
    if (error == ETIMEDOUT)
        return "nothing took it before the timeout";
    return std::strerror(error);
}

}  // namespace kctl
