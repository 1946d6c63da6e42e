#include "tools/keldaxctl/descriptor_write.h"

#include "tools/keldaxctl/termination_signals.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

namespace kctl {

namespace {

using Clock = std::chrono::steady_clock;

// One grace for the whole program, from the first write that saw a signal:
// several blocked descriptors do not add up their waits.
std::optional<Clock::time_point> giveUpAt;

// Whether `fd` can take bytes now, waiting until it can or, once a signal
// came, until the grace is over.
bool WaitForRoom(int fd)
{
    for (;;) {
        const bool signalled = TerminationSignals::Caught() != 0;
        int timeout = -1;
        if (signalled) {
            if (!giveUpAt)
                giveUpAt = Clock::now() + SignalGrace;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*giveUpAt - Clock::now());
            timeout = int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        // Descriptor() is -1 without signal handling (the tests of the
        // writer); poll(2) passes over it.
        pollfd fds[2] = {{fd, POLLOUT, 0}, {TerminationSignals::Descriptor(), POLLIN, 0}};
        const int ready = ::poll(fds, signalled ? 1 : 2, timeout);
        if (ready > 0 && fds[0].revents != 0)
            return true;  // room, or an error write(2) will name
        if (ready < 0 && errno != EINTR)
            return true;
        if (ready == 0 && signalled)
            return false;
    }
}

}  // namespace

bool IsStream(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
}

int WriteAll(int fd, bool stream, const char *data, std::size_t size)
{
    // A pipe, FIFO, socket or terminal that polls writable takes PIPE_BUF
    // bytes without blocking, not always more; a file takes everything, at
    // once, so it is polled only once a signal came (which starts the grace):
    // a line per interrupt costs no poll(2).
    while (size > 0) {
        if ((stream || TerminationSignals::Caught() != 0) && !WaitForRoom(fd))
            return EINTR;
        const ssize_t written = ::write(fd, data, stream ? std::min<std::size_t>(size, PIPE_BUF) : size);
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        data += written;
        size -= std::size_t(written);
    }
    return 0;
}

}  // namespace kctl
