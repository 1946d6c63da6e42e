// One COSWaitForIRQ on a thread of its own, as the programs' workers make
// it, for a test to end, abort or watch from outside: the contract any
// driver keeps and the simulator's own tests both wait with it.
#pragma once

#include "driver/keldax_functions.h"

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <thread>

namespace waittest {

// Generous on purpose: only a broken driver takes this long.
inline constexpr std::chrono::seconds Deadline{20};
inline constexpr int DeadlineMs = 20000;
// Fills buffers before a call, to show what the call did not write.
inline constexpr std::uint8_t Guard = 0xEE;

struct WaitOutcome {
    std::int32_t result = -1;
    int error = 0;
    std::array<std::uint8_t, 20> data{};  // Guard where the wait wrote nothing
};

// Ends a wait still blocked on `card` when its WaitThread goes.
using WaitEnder = void (*)(std::int32_t card);

class WaitThread {
public:
    // The wait is `driver`'s; `data` false passes a null buffer.
    WaitThread(const keldax::Driver &driver, std::int32_t card, std::int32_t groups, WaitEnder end,
               bool data = true);
    // A wait still blocked is ended by `end`, again each millisecond until it
    // returns (an end that comes before the wait blocks is lost); one that
    // cannot be ended stops the test program, so a broken driver cannot hang
    // the run.
    ~WaitThread();
    WaitThread(const WaitThread &) = delete;
    WaitThread &operator=(const WaitThread &) = delete;

    bool Finished() const;
    // The thread's id once it runs, 0 before.
    pid_t Tid() const { return tid_; }
    // The outcome, or nothing if the wait did not end within the deadline.
    std::optional<WaitOutcome> Outcome();

private:
    std::int32_t card_;
    WaitEnder end_;
    std::atomic<pid_t> tid_{0};
    std::promise<WaitOutcome> promise_;
    std::shared_future<WaitOutcome> future_;
    std::thread thread_;
};

// An errno that is neither an abort nor a wait already pending.
bool IsDriverError(int error);

}  // namespace waittest
