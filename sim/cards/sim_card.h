// One simulated card: its register file, pulse trains, interrupt latch and
// the state of the wait pending on it.
//
// A card lives in the bank's memory, which several processes may map: it
// holds no pointers and nothing process-local, only plain bytes, times of the
// system-wide monotonic clock and the token of its waiter (waiter_lock.h). It has no lock of its own:
// the bank's mutex guards every card, and every method here must be called
// with it held (see sim_bank.h).
#pragma once

#include "driver/keldax_limits.h"
#include "driver/keldax_registers.h"
#include "driver/library_kit.h"
#include "sim/cards/bank_lock.h"
#include "sim/cards/card_config.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ksim {

inline constexpr std::int32_t RegisterFileSize = 0x2000;
using keldax::UnansweredByte;
using keldax::COSBytesPerGroup;
using keldax::MaxCOSGroups;
// A plain card (KX-DIO96, 96 lines) has its data ports in four groups laid
// out like COS groups, without change-of-state interrupts.
inline constexpr int PlainPortGroups = 4;
// The errno of a wait whose card is gone or was never there.
inline constexpr int DriverError = ENODEV;
// Room for a card's name, its NUL included; a longer name is cut.
inline constexpr int NameCapacity = 1024;

// A yes or no in the bank's memory: a byte, 0 or 1, not a bool, since a
// damaged file may hold any byte there and reading one as a bool is
// undefined; any byte but 0 reads as yes.
using Flag = std::uint8_t;

class Card {
public:
    // `created` starts the schedule of generated input changes. Waits sleep
    // on futexes shared between processes when `processShared`.
    Card(const CardConfig &config, Clock::time_point created, bool processShared);
    // No card yet: a place in the bank's memory waiting for one.
    Card() = default;

    // Becomes a new card in the same place, as a new bank installs it. A
    // wait still sleeping on the card it was notices, and returns
    // DriverError without touching the new one.
    void Reinstall(const CardConfig &config, Clock::time_point created);

    // 0 for a place whose number is out of range (a damaged shared file).
    int Groups() const { return groups_ >= 0 && groups_ <= MaxCOSGroups ? groups_ : 0; }
    std::int32_t DeviceId() const { return deviceId_; }
    // A replayed card keeps the identifier it was recorded with.
    void SetDeviceId(std::int32_t id) { deviceId_ = id; }
    std::int32_t Base() const { return base_; }

    // Why this place in a shared file cannot be a card, or "" when it can.
    std::string Damage() const;

    // --- Registers (sim_card.cpp) ---

    // Little-endian access of 1, 2 or 4 bytes; bytes outside the register
    // file read as UnansweredByte and are dropped on write.
    std::uint32_t Read(std::int32_t offset, int width);
    void Write(std::int32_t offset, int width, std::uint32_t value);

    // Change-of-state input data: groups x 3 bytes, in group order.
    void SetCOSData(const std::uint8_t *data, int length);
    // Input ports as lines move them: every data port, group after group;
    // a change of a COS card's data raises an interrupt.
    void SetInputs(const std::uint8_t *data, int length);

    // --- QueryCardInfo (sim_card.cpp) ---

    // Cut to NameCapacity - 1 bytes.
    void SetName(const char *name);
    // Copies the name into `buffer`, cut to capacity - 1 characters and
    // NUL-terminated, when there is a buffer with room. Returns the name
    // size to report: what was written including the NUL, the full size
    // when nothing was, or a forced size.
    std::int32_t ReportName(char *buffer, std::int32_t capacity) const;
    bool QueryFails() const { return queryFails_ != 0; }
    // nameSize: reported instead of the true size; nullopt restores it.
    void SetQueryFault(bool fail, std::optional<std::int32_t> nameSize);

    // --- Interrupts and waits (sim_card_waits.cpp) ---

    // Latches an interrupt, flags it in the status register and wakes the
    // pending wait.
    void RaiseInterrupt();
    // Sleeps with `bankLock` (the bank mutex, held) released until an
    // interrupt, then copies groups x 3 bytes to `data` and returns 0; or
    // returns the errno that ended the wait instead. `groups` is 1..5 and
    // `data` non-null.
    int Wait(BankLock &bankLock, int groups, std::uint8_t *data);
    // A replayed wait: pending like Wait() but blind to interrupts, until
    // `until` (0 returned) or, without it, until something ends it; returns
    // the errno that did.
    int PaceWait(BankLock &bankLock, std::optional<Clock::time_point> until);
    // Whether a wait is pending. A waiter whose process died no longer
    // counts, and is forgotten here, whatever PID namespace it ran in.
    bool WaitPending();
    // Ends the pending wait; false when none is pending or it is already
    // ending.
    bool Abort();
    // The next wait, pending or future, returns 0 with this errno.
    void FailNextWait(int error);
    std::int64_t Delivered() const { return delivered_; }
    // When the interrupt the latest delivery took was raised.
    Clock::time_point LastDeliveryRaisedAt() const { return deliveryRaisedAt_; }

    // --- Generated input changes (sim_card_waits.cpp) ---

    // perSecond > 0, RateStorm (COS cards only) or 0 (off); the schedule
    // restarts now.
    void SetAutoRate(std::int32_t perSecond);
    // A rate out of range (a damaged file) is none.
    bool HasPeriodicRate() const { return autoRate_ > 0 && autoRate_ <= MaxRate; }
    std::int32_t AutoRate() const { return autoRate_; }
    // For the generator: makes the periodic change that is due, if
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
    // What ends the pending wait now, 0 if nothing: abort, or an injected
    // fault (used up).
    int EndingError();
    // Makes a wait pending, unless one already is; false then.
    bool BeginWait();
    void EndWait();
    // Whether the wait this process began is still the card's: a file
    // changed under it may have made it another's, or none.
    bool StillWaiting(std::uint32_t incarnation) const;
    // Sleeps on wakeSeq_, which `seen` was read from under the lock, until
    // woken or `until`.
    void Sleep(BankLock &bankLock, std::uint32_t seen, std::optional<Clock::time_point> until);
    // Wakes whatever sleeps on this card, in any process.
    void WakeWaiter();

    // Fixed by the card's kind and place. Read through Groups().
    int groups_ = 0;
    std::int32_t deviceId_ = 0;
    std::int32_t base_ = 0;

    // Registers. GO/DONE is not stored: its bytes read runningTrains_.
    std::array<std::uint8_t, RegisterFileSize> regs_{};
    std::uint32_t runningTrains_ = 0;  // bit b: the train on output bit b runs
    std::array<Clock::time_point, keldax::PulseBitCount> trainEnds_{};  // of running trains

    // Interrupts and waits.
    Flag processShared_ = false;          // futexes across processes
    std::uint32_t wakeSeq_ = 0;           // futex: bumped by whatever ends or wakes a wait; kept by Reinstall
    std::uint32_t incarnation_ = 0;       // bumped by Reinstall: a waiter on the card before is gone
    Flag waitPending_ = false;            // a COSWaitForIRQ is inside Wait()
    std::uint64_t waiterToken_ = 0;       // the process of the pending wait (waiter_lock.h)
    std::uint32_t waiterSlot_ = 0;        // and the bank's slot it holds
    Flag abortRequested_ = false;         // AbortRequest ended the pending wait
    Flag interruptLatched_ = false;       // raised, not yet delivered; several collapse
    Clock::time_point latchedAt_;         // the earliest raise the latch holds
    Clock::time_point deliveryRaisedAt_;  // latchedAt_ of the latest delivery
    int failNextWait_ = 0;                // errno for the next wait, 0: none
    std::int64_t delivered_ = 0;          // interrupts handed to waits

    // Settings of the simulator; a reset keeps them.
    std::array<char, NameCapacity> name_{};  // NUL-terminated; read up to its last byte at most
    std::int32_t autoRate_ = 0;              // per second, RateStorm, 0 off
    Clock::time_point nextAutoChange_;       // of a periodic rate
    Flag queryFails_ = false;                // QueryCardInfo returns 0
    Flag nameSizeForced_ = false;            // QueryCardInfo reports forcedNameSize_
    std::int32_t forcedNameSize_ = 0;
};

}  // namespace ksim
