#include "sim/bank/keeper_loop.h"

#include "driver/above_standard.h"
#include "sim/bank/bank_file.h"
#include "sim/bank/keeper_start.h"
#include "sim/bank/input_generator.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>

namespace ksim {

namespace {

// How often the keeper looks whether programs still use the bank.
constexpr auto LookAtUsers = std::chrono::milliseconds(250);

bool SameFile(int a, int b)
{
    struct stat first{}, second{};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

void KeepBank(int started, const std::string &path)
{
    const int fd = keldax::AboveStandard(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (fd < 0 || !SameFile(fd, started))
        return;  // the bank is gone already
    // The starting program's open file carries its lock: the keeper's own
    // tells when no program holds one.
    close(started);
    void *at = mmap(nullptr, sizeof(BankMemory), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED)
        return;
    BankMemory &memory = *static_cast<BankMemory *>(at);
    if (!TakeKeeperLease(memory))
        return;
    const auto linger = std::chrono::nanoseconds(memory.lingerNs);
    std::optional<Clock::time_point> unusedSince;
    for (;;) {
        std::optional<Clock::time_point> next;
        std::uint32_t seen;
        {
            BankLock lock(memory.mutex);
            seen = std::atomic_ref(memory.ratesChanged).load();
            next = MakeDueChanges(memory, std::min(memory.CardsInUse(), CardPlacesIn(fd)), Clock::now());
        }
        const Clock::time_point now = Clock::now();
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // No program holds the bank; while this lock is held none can
            // start to.
            if (!unusedSince)
                unusedSince = now;
            if (!StillNamed(fd, path))
                return;
            if (now - *unusedSince >= linger) {
                unlink(path.c_str());
                return;
            }
            flock(fd, LOCK_UN);
        } else {
            unusedSince.reset();
        }
        const Clock::time_point look = now + LookAtUsers;
        FutexWait(memory.ratesChanged, seen, true, next ? std::min(*next, look) : look);
    }
}

}  // namespace ksim
