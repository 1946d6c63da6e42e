// One simulated card: its register file, pulse trains and interrupt state.
// Not thread-safe by itself; the bank's mutex guards every card.
#pragma once

#include "sim/bank_config.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <string>

namespace ksim {

using Clock = std::chrono::steady_clock;

inline constexpr std::int32_t kRegisterFileSize = 0x2000;
inline constexpr std::int32_t kRegReset = 0xFC;
inline constexpr std::int32_t kRegIrqEnableGlobal = 0x28;
inline constexpr std::int32_t kRegIrqClear = 0x29;
inline constexpr std::int32_t kRegAutoOut = 0x2D;
inline constexpr std::int32_t kRegIrqEnables = 0x30;
inline constexpr std::int32_t kRegIrqStatus = 0x40;
inline constexpr std::int32_t kRegGoDone = 0x50;
inline constexpr int kTrainBits = 24;
inline constexpr std::uint32_t kStatusCos = 0x80000000u;

class Card {
public:
    explicit Card(const CardConfig &config);

    int groups() const { return groups_; }
    std::int32_t deviceId() const { return deviceId_; }
    std::int32_t base() const { return base_; }

    // Little-endian access of 1, 2 or 4 bytes; bytes outside the register
    // file read as 0xFF and are dropped on write.
    std::uint32_t Read(std::int32_t offset, int width);
    void Write(std::int32_t offset, int width, std::uint32_t value);

    // Change-of-state input data: groups x 3 bytes, in group order.
    void SetCosData(const std::uint8_t *data, int length);
    void ChangeInputsOnce();  // for generated interrupts: always changes the data
    // Copies groups x 3 bytes for a wait: the card's data, zeros past its groups.
    void CopyCosData(std::uint8_t *out, int groups) const;

    void RaiseInterrupt();

    std::string name;

    // Wait state, all under the bank mutex.
    std::condition_variable wakeWaiter;
    bool waitPending = false;
    bool abortRequested = false;
    bool removed = false;  // the bank was replaced under a waiter
    bool interruptLatched = false;
    int failNextWait = 0;
    std::int64_t delivered = 0;

    // Simulator settings.
    std::int32_t autoRate = 0;
    Clock::time_point nextAutoChange;
    bool queryFail = false;
    bool queryNameSizeForced = false;
    std::int32_t queryNameSize = 0;

private:
    void Reset();
    void StartTrain(int bit, Clock::time_point now);
    void UpdateTrains(Clock::time_point now);
    std::uint8_t &StatusByte(int index) { return regs_[std::size_t(kRegIrqStatus + index)]; }
    static bool IsCosDataPort(std::int32_t offset, int groups);

    int groups_;
    std::int32_t deviceId_;
    std::int32_t base_;
    std::array<std::uint8_t, kRegisterFileSize> regs_{};
    std::uint32_t runningTrains_ = 0;
    std::array<Clock::time_point, kTrainBits> trainEnds_{};
};

}  // namespace ksim
