#include "sim/cards/waiter_lock.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>

namespace ksim {

namespace {

std::atomic<int> lockFile{-1};
std::atomic<std::uint64_t *> tokens{nullptr};

std::uint64_t OwnToken()
{
    static const std::uint64_t token = [] {
        std::uint64_t drawn = 0;
        if (getrandom(&drawn, sizeof drawn, 0) != sizeof drawn) {
            // No entropy yet: what tells this process from others here.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            drawn = (std::uint64_t(getpid()) << 40) ^ std::uint64_t(now.tv_sec) * 1000000000u ^
                    std::uint64_t(now.tv_nsec);
        }
        return drawn == 0 ? 1 : drawn;
    }();
    return token;
}

flock SlotByte(std::uint32_t slot, short type)
{
    flock byte{};
    byte.l_type = type;
    byte.l_whence = SEEK_SET;
    byte.l_start = off_t(slot);
    byte.l_len = 1;
    return byte;
}

// The first slot free from one the token picks, locked and marked ours.
std::uint32_t TakeSlot(std::uint64_t token)
{
    const int fd = lockFile.load();
    std::uint64_t *slots = tokens.load();
    if (fd < 0 || !slots)
        return NoWaiterSlot;
    for (std::uint32_t i = 0; i < WaiterSlots; ++i) {
        const auto slot = std::uint32_t((token + i) % WaiterSlots);
        flock byte = SlotByte(slot, F_WRLCK);
        int taken;
        while ((taken = fcntl(fd, F_OFD_SETLK, &byte)) != 0 && errno == EINTR) {
        }
        if (taken == 0) {
            std::atomic_ref(slots[slot]).store(token);
            return slot;
        }
    }
    return NoWaiterSlot;
}

}  // namespace

void SetWaiterLockFile(int fd, std::uint64_t *slotTokens)
{
    tokens.store(slotTokens);
    lockFile.store(fd);
}

Waiter OwnWaiter()
{
    static std::once_flag taken;
    static std::uint32_t slot = NoWaiterSlot;
    std::call_once(taken, [] { slot = TakeSlot(OwnToken()); });
    return {OwnToken(), slot};
}

bool WaiterRuns(const Waiter &waiter)
{
    if (waiter.token == OwnToken())
        return true;
    const int fd = lockFile.load();
    std::uint64_t *slots = tokens.load();
    if (fd < 0 || !slots || waiter.slot >= WaiterSlots ||
        std::atomic_ref(slots[waiter.slot]).load() != waiter.token)
        return false;
    flock byte = SlotByte(waiter.slot, F_WRLCK);
    // Our own description's lock is no conflict: it shows unlocked.
    return fcntl(fd, F_OFD_GETLK, &byte) == 0 && byte.l_type != F_UNLCK;
}

}  // namespace ksim
