#include "sim/cards/bank_lock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>

namespace ksim {

namespace {
// For tests only (KSimSignalInLock): a signal the next lock taken here sends
// this process while it holds the lock; 0 for none.
std::atomic<int> signalInLock{0};
}  // namespace

void SignalInNextLock(int signal)
{
    signalInLock.store(signal);
}

void InitBankMutex(pthread_mutex_t &mutex, bool processShared)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    if (processShared) {
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    }
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

bool BankMutexSound(pthread_mutex_t &mutex)
{
    // Asked through the mutex's own interface, never its fields: one of no
    // kind the C library knows refuses the try (EINVAL), one its dead
    // holder left unusable says so (ENOTRECOVERABLE).
    const int tried = pthread_mutex_trylock(&mutex);
    if (tried == EOWNERDEAD)
        pthread_mutex_consistent(&mutex);
    if (tried == 0 || tried == EOWNERDEAD) {
        pthread_mutex_unlock(&mutex);
        return true;
    }
    return tried == EBUSY;  // another program holds it
}

void BankLock::Lock()
{
    // The holder died: its call is over; the bank's state is what it left.
    if (pthread_mutex_lock(&mutex_) == EOWNERDEAD)
        pthread_mutex_consistent(&mutex_);
    owned_ = true;
    if (signalInLock.load(std::memory_order_relaxed) != 0) [[unlikely]]
        if (const int signal = signalInLock.exchange(0))
            raise(signal);
}

void BankLock::Unlock()
{
    owned_ = false;
    pthread_mutex_unlock(&mutex_);
}

void FutexWait(std::uint32_t &word, std::uint32_t seen, bool processShared,
               std::optional<Clock::time_point> until)
{
    timespec deadline{};
    if (until) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until->time_since_epoch()).count();
        deadline.tv_sec = time_t(ns / 1000000000);
        deadline.tv_nsec = long(ns % 1000000000);
    }
    // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline.
    const int op = FUTEX_WAIT_BITSET | (processShared ? 0 : FUTEX_PRIVATE_FLAG);
    syscall(SYS_futex, &word, op, seen, until ? &deadline : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void FutexWakeAll(std::uint32_t &word, bool processShared)
{
    const int op = FUTEX_WAKE | (processShared ? 0 : FUTEX_PRIVATE_FLAG);
    syscall(SYS_futex, &word, op, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace ksim
