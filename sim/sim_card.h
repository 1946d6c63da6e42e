// One simulated card: its register file, pulse trains, interrupt latch and
// the state of the wait pending on it.
//
// A card has no lock of its own: the bank's mutex guards every card, and
// every method here must be called with it held (see sim_bank.h).
#pragma once

#include "driver/keldax_registers.h"
#include "sim/bank_config.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace ksim {

using Clock = std::chrono::steady_clock;

inline constexpr std::int32_t RegisterFileSize = 0x2000;
// What a byte outside the register file, or a port no card answers, reads.
inline constexpr std::uint8_t UnansweredByte = 0xFF;
// Data ports A, B and C of a COS group: what a wait delivers per group.
inline constexpr int COSBytesPerGroup = 3;
// A plain card (KX-DIO96, 96 lines) has its data ports in four groups laid
// out like COS groups, without change-of-state interrupts.
inline constexpr int PlainPortGroups = 4;
// The errno of a wait whose card is gone or was never there.
inline constexpr int DriverError = ENODEV;

class Card {
public:
    // `created` starts the schedule of generated input changes.
    Card(const CardConfig &config, Clock::time_point created);

    int groups() const { return groups_; }
    std::int32_t deviceId() const { return deviceId_; }
    // A replayed card keeps the identifier it was recorded with.
    void SetDeviceId(std::int32_t id) { deviceId_ = id; }
    std::int32_t base() const { return base_; }

    // --- Registers (sim_card.cpp) ---

    // Little-endian access of 1, 2 or 4 bytes; bytes outside the register
    // file read as UnansweredByte and are dropped on write.
    std::uint32_t Read(std::int32_t offset, int width);
    void Write(std::int32_t offset, int width, std::uint32_t value);

    // Change-of-state input data: groups x 3 bytes, in group order.
    void SetCOSData(const std::uint8_t *data, int length);

    // --- QueryCardInfo (sim_card.cpp) ---

    void SetName(std::string name) { name_ = std::move(name); }
    // Copies the name into `buffer`, cut to capacity - 1 characters and
    // NUL-terminated, when there is a buffer with room. Returns the name
    // size to report: what was written including the NUL, the full size
    // when nothing was, or a forced size.
    std::int32_t ReportName(char *buffer, std::int32_t capacity) const;
    bool QueryFails() const { return queryFails_; }
    // nameSize: reported instead of the true size; nullopt restores it.
    void SetQueryFault(bool fail, std::optional<std::int32_t> nameSize);

    // --- Interrupts and waits (sim_card_waits.cpp) ---

    // Latches an interrupt, flags it in the status register and wakes the
    // pending wait.
    void RaiseInterrupt();
    // Blocks on `bankLock` (the bank mutex, held) until an interrupt, then
    // copies groups x 3 bytes to `data` and returns 0; or returns the errno
    // that ended the wait instead. `groups` is 1..5 and `data` non-null.
    int Wait(std::unique_lock<std::mutex> &bankLock, int groups, std::uint8_t *data);
    // A replayed wait: pending like Wait() but blind to interrupts, until
    // `until` (0 returned) or, without it, until something ends it; returns
    // the errno that did.
    int PaceWait(std::unique_lock<std::mutex> &bankLock, std::optional<Clock::time_point> until);
    bool WaitPending() const { return waitPending_; }
    // Ends the pending wait; false when none is pending or it is already
    // ending.
    bool Abort();
    // The next wait, pending or future, returns 0 with this errno.
    void FailNextWait(int error);
    // The bank dropped this card: a waiter still holding it returns
    // DriverError.
    void RemoveFromBank();
    std::int64_t Delivered() const { return delivered_; }
    // When the interrupt the latest delivery took was raised.
    Clock::time_point LastDeliveryRaisedAt() const { return deliveryRaisedAt_; }

    // --- Generated input changes (sim_card_waits.cpp) ---

    // perSecond > 0, RateStorm (COS cards only) or 0 (off); the schedule
    // restarts now.
    void SetAutoRate(std::int32_t perSecond);
    bool HasPeriodicRate() const { return autoRate_ > 0; }
    // For the generator thread: makes the periodic change that is due, if
    // any, and returns when the next one is. A COS card raises an interrupt
    // with each change; a plain card has none to raise.
    Clock::time_point MakeDueChange(Clock::time_point now);

private:
    void Reset();
    void StartTrain(int bit, Clock::time_point now);
    void UpdateTrains(Clock::time_point now);
    void SetStatusBits(std::uint32_t bits);
    // Latches an interrupt, noting when unless one is latched already.
    void Latch();
    // Bytes as stored, little-endian, for registers inside the file.
    std::uint32_t Stored(std::int32_t offset, int width) const;
    bool IsCOSDataPort(std::int32_t offset) const;
    // The data ports generated changes count through: the COS data of a COS
    // card, every data port of a plain card.
    int InputBytes() const;
    // Changes the inputs so that the data always differs from before.
    void ChangeInputsOnce();
    void CopyCOSData(std::uint8_t *out, int groups) const;
    // What ends the pending wait now, 0 if nothing: removal, abort, or an
    // injected fault (used up).
    int EndingError();

    // Fixed by the card's kind and place.
    int groups_;
    std::int32_t deviceId_;
    std::int32_t base_;

    // Registers. GO/DONE is not stored: its bytes read runningTrains_.
    std::array<std::uint8_t, RegisterFileSize> regs_{};
    std::uint32_t runningTrains_ = 0;  // bit b: the train on output bit b runs
    std::array<Clock::time_point, keldax::PulseBitCount> trainEnds_{};  // of running trains

    // Interrupts and waits.
    std::condition_variable wakeWaiter_;  // the pending wait sleeps on it
    bool waitPending_ = false;            // a COSWaitForIRQ is inside Wait()
    bool abortRequested_ = false;         // AbortRequest ended the pending wait
    bool removed_ = false;                // the bank was replaced under a waiter
    bool interruptLatched_ = false;       // raised, not yet delivered; several collapse
    Clock::time_point latchedAt_;         // the earliest raise the latch holds
    Clock::time_point deliveryRaisedAt_;  // latchedAt_ of the latest delivery
    int failNextWait_ = 0;                // errno for the next wait, 0: none
    std::int64_t delivered_ = 0;          // interrupts handed to waits

    // Settings of the simulator; a reset keeps them.
    std::string name_;
    std::int32_t autoRate_ = 0;              // per second, RateStorm, 0 off
    Clock::time_point nextAutoChange_;       // of a periodic rate
    bool queryFails_ = false;                // QueryCardInfo returns 0
    std::optional<std::int32_t> forcedNameSize_;  // QueryCardInfo reports it
};

}  // namespace ksim
