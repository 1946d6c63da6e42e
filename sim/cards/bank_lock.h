// The bank's mutex and the sleeps of its waits, alike for a bank in one
// program's memory and for one that several programs map.
//
// A bank shared between processes has a robust mutex: when a program dies
// holding it (SIGKILL in the middle of a call), the next one to lock it gets
// it, marks it usable again and goes on; the dead program's call is lost, at
// worst half done, as a card's write is when a machine loses power. Waits
// sleep on futex words in the bank itself, which any process can wake.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <pthread.h>

namespace ksim {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: one for every process

// Sets up `mutex` in the bank's memory; robust and process-shared when the
// bank is shared.
void InitBankMutex(pthread_mutex_t &mutex, bool processShared);
// Whether `mutex`, found in a bank file, answers as a mutex: bytes written
// over it mostly do not. Taken and given back when free.
bool BankMutexSound(pthread_mutex_t &mutex);

// For tests of a program killed or stopped while it holds a bank's lock:
// the next lock taken in this process sends it `signal` once it holds it.
void SignalInNextLock(int signal);

// Holds a bank mutex from construction on, like std::unique_lock.
class BankLock {
public:
    explicit BankLock(pthread_mutex_t &mutex) : mutex_(mutex) { Lock(); }
    ~BankLock()
    {
        if (owned_)
            Unlock();
    }
    BankLock(const BankLock &) = delete;
    BankLock &operator=(const BankLock &) = delete;

    void Lock();
    void Unlock();

private:
    pthread_mutex_t &mutex_;
    bool owned_ = false;
};

// Sleeps while `word` still holds `seen`, until woken or `until`.
void FutexWait(std::uint32_t &word, std::uint32_t seen, bool processShared,
               std::optional<Clock::time_point> until);
// Wakes every sleeper on `word`.
void FutexWakeAll(std::uint32_t &word, bool processShared);

}  // namespace ksim
