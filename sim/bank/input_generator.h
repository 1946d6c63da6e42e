// The periodic input changes of a bank's cards: one generator for the whole
// bank, running only while some card has a periodic rate. A shared bank's
// generator runs in its keeper process (keeper_start.h); a private bank's in
// a thread of the program (InputGenerator).
//
// Lock order: the generator's own lifecycle mutex, then the bank mutex.
#pragma once

#include "sim/bank/bank_memory.h"

#include <mutex>
#include <optional>
#include <thread>

namespace ksim {

// Under the bank mutex: makes the changes that are due on each of the first
// `cards` cards with a periodic rate and returns when the next one is, or
// nothing when no card has a rate.
std::optional<Clock::time_point> MakeDueChanges(BankMemory &memory, std::int32_t cards, Clock::time_point now);

// The generator thread of a private bank.
class InputGenerator {
public:
    explicit InputGenerator(BankMemory &memory) : memory_(memory) {}

    // After a rate changed or the bank was replaced: starts the thread if it
    // is now needed, or has the running one reschedule. Call without the
    // bank mutex.
    void RatesChanged();
    // At library unload: the thread must not outlive the code it runs.
    void Shutdown();

private:
    void Run();

    BankMemory &memory_;

    std::mutex lifecycle_;   // serialises starting and stopping the thread
    std::thread thread_;     // under lifecycle_
    bool shutDown_ = false;  // under lifecycle_: never start again

    bool running_ = false;        // under the bank mutex: the thread is looping
    bool stopRequested_ = false;  // under the bank mutex
};

}  // namespace ksim
