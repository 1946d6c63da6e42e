#include "sim/cards/waiter_lock.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace ksim {

namespace {

std::atomic<int> lockFile{-1};
std::atomic<const char *> first{nullptr};
std::atomic<std::size_t> spacing{1};

// The lock of the card at `place`, on its byte: the card's number.
flock ByteOf(const void *place, short type)
{
    flock byte{};
    byte.l_type = type;
    byte.l_whence = SEEK_SET;
    byte.l_start = off_t((static_cast<const char *>(place) - first.load()) / std::ptrdiff_t(spacing.load()));
    byte.l_len = 1;
    return byte;
}

bool Lockable(const void *place)
{
    return lockFile.load() >= 0 && static_cast<const char *>(place) >= first.load();
}

}  // namespace

std::uint64_t OwnWaiterToken()
{
    static const std::uint64_t token = [] {
        std::uint64_t drawn = 0;
        if (getrandom(&drawn, sizeof drawn, 0) != sizeof drawn) {
            // No entropy yet: what tells this process from others here.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            drawn = (std::uint64_t(getpid()) << 40) ^ std::uint64_t(now.tv_sec) * 1000000000u ^ std::uint64_t(now.tv_nsec);
        }
        return drawn == 0 ? 1 : drawn;
    }();
    return token;
}

void SetWaiterLockFile(int fd, const void *firstPlace, std::size_t placeSize)
{
    first.store(static_cast<const char *>(firstPlace));
    spacing.store(placeSize);
    lockFile.store(fd);
}

bool LockWaiter(const void *place)
{
    if (!Lockable(place))
        return true;
    flock byte = ByteOf(place, F_WRLCK);
    int taken;
    while ((taken = fcntl(lockFile.load(), F_OFD_SETLK, &byte)) != 0 && errno == EINTR) {
    }
    return taken == 0;
}

void UnlockWaiter(const void *place)
{
    if (!Lockable(place))
        return;
    flock byte = ByteOf(place, F_UNLCK);
    fcntl(lockFile.load(), F_OFD_SETLK, &byte);
}

bool WaiterLockHeld(const void *place)
{
    if (!Lockable(place))
        return false;
    flock byte = ByteOf(place, F_WRLCK);
    // Our own description's lock is no conflict: it shows unlocked.
    return fcntl(lockFile.load(), F_OFD_GETLK, &byte) == 0 && byte.l_type != F_UNLCK;
}

}  // namespace ksim
