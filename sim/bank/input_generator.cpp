/*
 * Makes the input changes that are due and, for a bank in the program's own memory, runs a thread
 * that sleeps until the next one. RatesChanged starts or wakes that thread, and Run loops until no
 * card has a periodic rate or Shutdown asks it to stop.
 */
#include "sim/bank/input_generator.h"

#include <algorithm>
#include <atomic>
#include <csignal>

namespace ksim {

std::optional<Clock::time_point> MakeDueChanges(BankMemory &memory, std::int32_t cards, Clock::time_point now)
{
    std::optional<Clock::time_point> next;
    for (std::int32_t i = 0; i < cards; ++i) {
        Card &card = memory.cards[std::size_t(i)];
        if (card.HasPeriodicRate()) {
            const Clock::time_point due = card.MakeDueChange(now);
            next = next ? std::min(*next, due) : due;
        }
    }
    return next;
}

void InputGenerator::RatesChanged()
{
    std::lock_guard lifecycle(lifecycle_);
    if (shutDown_)
        return;
    {
        BankLock lock(memory_.mutex);
        memory_.WakeGenerator();  // a running thread reschedules
        if (running_)
            return;
        running_ = true;
        stopRequested_ = false;
    }
    if (thread_.joinable())
        thread_.join();  // it ended by itself when rates went to 0
    // The host program's signals are its own business: with all of them
    // blocked here, none is delivered to the simulator's thread.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    thread_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void InputGenerator::Shutdown()
{
    std::lock_guard lifecycle(lifecycle_);
    shutDown_ = true;
    {
        BankLock lock(memory_.mutex);
        stopRequested_ = true;
        memory_.WakeGenerator();
    }
    // Joined after the bank mutex is released, because Run needs that mutex to see the request and
    // leave.
    if (thread_.joinable())
        thread_.join();
}

void InputGenerator::Run()
{
    BankLock lock(memory_.mutex);
    while (!stopRequested_) {
        const std::optional<Clock::time_point> next = MakeDueChanges(memory_, memory_.CardsInUse(), Clock::now());
        if (!next)
            break;
        // Read before the mutex is released: if the value changes in between, FutexWait does not
        // sleep on the old one.
        const std::uint32_t seen = std::atomic_ref(memory_.ratesChanged).load();
        lock.Unlock();
        FutexWait(memory_.ratesChanged, seen, memory_.processShared, *next);
        lock.Lock();
    }
    // Cleared in the same hold of the mutex that found no rates, so RatesChanged either finds a
    // loop that will look again or starts a new thread.
    running_ = false;
}

}  // namespace ksim
