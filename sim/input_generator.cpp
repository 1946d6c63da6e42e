/*
 * Makes the cards' periodic input changes from one thread, which sleeps until the earliest next
 * change. Starting and stopping are serialised by the lifecycle mutex, while the loop's flags and
 * the cards are used under the bank mutex. The thread ends by itself when no card has a rate left,
 * and the next start or stop joins it.
 */
#include "sim/input_generator.h"

#include <algorithm>

namespace ksim {

InputGenerator::InputGenerator(std::mutex &bankMutex, const std::vector<std::shared_ptr<Card>> &cards)
    : bankMutex_(bankMutex), cards_(cards)
{
}

void InputGenerator::RatesChanged()
{
    std::lock_guard lifecycle(lifecycle_);
    StartIfNeeded();
}

void InputGenerator::StopDuring(const std::function<void()> &change)
{
    std::lock_guard lifecycle(lifecycle_);
    Stop();
    change();
    StartIfNeeded();
}

void InputGenerator::Shutdown()
{
    std::lock_guard lifecycle(lifecycle_);
    shutDown_ = true;
    Stop();
}

void InputGenerator::StartIfNeeded()
{
    if (shutDown_)
        return;
    {
        std::lock_guard lock(bankMutex_);
        const bool needed = std::any_of(cards_.begin(), cards_.end(),
                                        [](const auto &card) { return card->HasPeriodicRate(); });
        if (!needed)
            return;
        if (running_) {
            wake_.notify_all();  // a rate changed: reschedule
            return;
        }
        running_ = true;
        stopRequested_ = false;
    }
    // Joined outside the bank mutex, which the ending thread may still hold.
    if (thread_.joinable())
        thread_.join();  // it ended by itself when rates went to 0
    thread_ = std::thread([this] { Run(); });
}

void InputGenerator::Stop()
{
    {
        std::lock_guard lock(bankMutex_);
        stopRequested_ = true;
        wake_.notify_all();
    }
    // The bank mutex is free here because Run needs it back to see the stop request.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(bankMutex_);
    stopRequested_ = false;
    running_ = false;
}

void InputGenerator::Run()
{
    std::unique_lock lock(bankMutex_);
    while (!stopRequested_) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        bool any = false;
        for (const auto &card : cards_) {
            if (!card->HasPeriodicRate())
                continue;
            any = true;
            next = std::min(next, card->MakeDueChange(now));
        }
        if (!any) {
            // Cleared under the same lock as the card check, so StartIfNeeded finds either a
            // thread that will look at the rates again or one it must replace.
            running_ = false;
            return;
        }
        // Releases the mutex while asleep; waking early only works out again what is due.
        wake_.wait_until(lock, next);
    }
}

}  // namespace ksim
