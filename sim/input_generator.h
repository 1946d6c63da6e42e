// The thread that makes the periodic input changes of the bank's cards: one
// for the whole bank, running only while some card has a periodic rate.
//
// Lock order: the generator's own lifecycle mutex, then the bank mutex.
#pragma once

#include "sim/sim_card.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ksim {

class InputGenerator {
public:
    // `cards` is the bank's list, read under `bankMutex`.
    InputGenerator(std::mutex &bankMutex, const std::vector<std::shared_ptr<Card>> &cards);

    // After a rate changed: starts the thread if it is now needed, or has
    // the running one reschedule. Call without the bank mutex.
    void RatesChanged();
    // Stops the thread, runs `change` (which takes the bank mutex itself),
    // then starts the thread again if some card has a rate.
    void StopDuring(const std::function<void()> &change);
    // At library unload: the thread must not outlive the code it runs.
    void Shutdown();

private:
    void StartIfNeeded();
    void Stop();
    void Run();

    std::mutex &bankMutex_;
    const std::vector<std::shared_ptr<Card>> &cards_;

    std::mutex lifecycle_;  // serialises starting and stopping the thread
    std::thread thread_;    // under lifecycle_
    bool shutDown_ = false; // under lifecycle_: never start again

    std::condition_variable wake_;  // under the bank mutex: stop, or reschedule
    bool running_ = false;          // under the bank mutex: the thread is looping
    bool stopRequested_ = false;    // under the bank mutex
};

}  // namespace ksim
