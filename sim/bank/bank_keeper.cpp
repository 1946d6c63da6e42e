#include "sim/bank/bank_keeper.h"

#include "sim/bank/bank_file.h"
#include "sim/bank/input_generator.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>

namespace ksim {

namespace {

// How often the keeper looks whether programs still use the bank.
constexpr auto LookAtUsers = std::chrono::milliseconds(250);

// Takes the lease, or false when another keeper holds it.
bool TakeLease(BankMemory &memory)
{
    const int taken = pthread_mutex_trylock(&memory.keeperLease);
    if (taken == EOWNERDEAD)
        pthread_mutex_consistent(&memory.keeperLease);
    return taken == 0 || taken == EOWNERDEAD;
}

// The keeper's own start: nothing of the program it was forked from, and a
// name of its own in ps and top.
void Detach()
{
    prctl(PR_SET_NAME, "keldax-keeper");
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        dup2(null, fd);
    close_range(3, UINT_MAX, 0);
}

[[noreturn]] void Keep(BankMemory &memory, const std::string &path)
{
    Detach();
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_ino != memory.fileInode)
        _exit(0);  // the bank is gone already
    // The mapping inherited from the program holds that program's open file,
    // and with it the program's lock, for as long as the mapping lasts: put
    // one of the keeper's own file in its place.
    if (mmap(&memory, sizeof(BankMemory), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED ||
        !TakeLease(memory))
        _exit(0);
    const auto linger = std::chrono::nanoseconds(memory.lingerNs);
    std::optional<Clock::time_point> unusedSince;
    for (;;) {
        std::optional<Clock::time_point> next;
        std::uint32_t seen;
        {
            BankLock lock(memory.mutex);
            seen = std::atomic_ref(memory.ratesChanged).load();
            next = MakeDueChanges(memory, Clock::now());
        }
        const Clock::time_point now = Clock::now();
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // No program holds the bank; while this lock is held none can
            // start to.
            if (!unusedSince)
                unusedSince = now;
            if (!StillNamed(fd, path))
                _exit(0);
            if (now - *unusedSince >= linger) {
                unlink(path.c_str());
                _exit(0);
            }
            flock(fd, LOCK_UN);
        } else {
            unusedSince.reset();
        }
        const Clock::time_point look = now + LookAtUsers;
        FutexWait(memory.ratesChanged, seen, true, next ? std::min(*next, look) : look);
    }
}

}  // namespace

bool KeeperRuns(BankMemory &memory)
{
    if (!TakeLease(memory))
        return true;
    pthread_mutex_unlock(&memory.keeperLease);
    return false;
}

void StartKeeper(BankMemory &memory, const std::string &path)
{
    // Forked twice, so that init adopts the keeper and this program has no
    // child left to reap.
    const pid_t child = fork();
    if (child < 0) {
        std::perror("keldax simulator: cannot start the bank's keeper");
        return;
    }
    if (child == 0) {
        setsid();
        if (fork() == 0)
            Keep(memory, path);
        _exit(0);
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace ksim
