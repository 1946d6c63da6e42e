// The pulse-train registers of a real card (GPIO or comedi), at the offsets
// of the register map (driver/keldax_registers.h): per output bit b (A0..C7
// of group 0) a bank of pulse count, inactive and active time in
// microseconds; GO/DONE, whose write starts the masked trains and whose
// read shows the running ones; IRQ status, bit b set when train b ends
// (write 1s to clear); auto out, whose bit 0 makes a write of a bank's
// active time start its train. A train is `count` pulses, each its active
// time high then its inactive time low, on the bit's line or channel,
// driven by a thread of its own at absolute deadlines on the monotonic
// clock, so no delay adds up over the train.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace keldax {

class PulseTrains {
public:
    // Sets output bit `bit` to `level` (the card's lock not held).
    using Drive = std::function<void(int bit, bool level)>;

    explicit PulseTrains(Drive drive);
    // Stops every train.
    ~PulseTrains();
    PulseTrains(const PulseTrains &) = delete;
    PulseTrains &operator=(const PulseTrains &) = delete;

    // Whether the register byte at `offset` is one of these.
    static bool Holds(std::int64_t offset);
    std::uint8_t Read(std::int64_t offset);
    void Write(std::int64_t offset, std::uint8_t value);
    // As the card's reset: trains stopped, registers 0.
    void Reset();

private:
    using Clock = std::chrono::steady_clock;
    struct Bank {
        std::uint8_t count = 0;
        std::uint16_t inactiveUs = 0;
        std::uint16_t activeUs = 0;
    };
    struct Train {
        bool running = false;
        bool high = false;  // the level driven last
        int pulsesLeft = 0;
        Clock::time_point next{};
    };
    void Start(int bit);  // the lock held
    void Run();

    Drive drive_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Bank, 24> banks_{};
    std::array<Train, 24> trains_{};
    std::uint32_t status_ = 0;
    std::uint8_t autoOut_ = 0;
    bool ending_ = false;
    std::thread runner_;  // started with the first train
};

}  // namespace keldax
