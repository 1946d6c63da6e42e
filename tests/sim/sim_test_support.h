// What the simulated-bank tests share: waits on threads of their own, the
// bank each test starts from, and a pulse train started as the window does.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <thread>

namespace simtest {

// Generous on purpose: only a broken simulator takes this long.
inline constexpr std::chrono::seconds Deadline{20};
inline constexpr int DeadlineMs = 20000;
// Fills buffers before a call, to show what the call did not write.
inline constexpr std::uint8_t Guard = 0xEE;

struct WaitOutcome {
    std::int32_t result = -1;
    int error = 0;
    std::array<std::uint8_t, 20> data{};  // Guard where the wait wrote nothing
};

// One COSWaitForIRQ on its own thread. A wait still blocked when this goes
// is ended by replacing the bank, so a failing test cannot hang the run.
class WaitThread {
public:
    WaitThread(std::int32_t card, std::int32_t groups);
    ~WaitThread();
    WaitThread(const WaitThread &) = delete;
    WaitThread &operator=(const WaitThread &) = delete;

    bool Finished() const;
    // The outcome, or nothing if the wait did not end within the deadline.
    std::optional<WaitOutcome> Outcome();

private:
    std::promise<WaitOutcome> promise_;
    std::shared_future<WaitOutcome> future_;
    std::thread thread_;
};

// An errno that is neither an abort nor a wait already pending.
bool IsDriverError(int error);

// The default bank with the call record off, as every test starts.
bool SetFreshDefaultBank();

// Sets the bank of output bit `bit` (pulse count, inactive and active times
// in microseconds) and writes its GO bit.
void StartTrain(std::int32_t card, int bit, std::int32_t count, std::int32_t inactive, std::int32_t active);

}  // namespace simtest
