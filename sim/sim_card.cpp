/*
 * Models a card as a byte array whose registers have side effects. Write stores the bytes first
 * and then acts on them: reset, status clearing, pulse trains, change-of-state interrupts. Read
 * puts bytes together in little-endian order and first settles trains whose time has passed, so no
 * timer is needed. The remaining methods set, step and copy the input data that interrupts
 * announce.
 */
#include "sim/sim_card.h"

namespace ksim {

namespace {
// True when the access overlaps the four bytes of the register at `reg`. Two bytes at reg + 3
// touch it, one byte at reg - 1 does not. The 64-bit sum keeps an offset near the top of the range
// from overflowing.
bool Touches(std::int32_t offset, int width, std::int32_t reg)
{
    return std::int64_t(offset) <= reg + 3 && reg < std::int64_t(offset) + width;
}
}  // namespace

Card::Card(const CardConfig &config)
    : name(config.name), autoRate(config.rate), groups_(config.groups),
      deviceId_(DeviceIdForGroups(config.groups)), base_(config.base)
{
}

// Each group takes four offsets, the fourth not being data: with 2 groups, 0 to 2 and 4 to 6
// qualify, 3 and 7 do not.
bool Card::IsCosDataPort(std::int32_t offset, int groups)
{
    return offset >= 0 && offset < 4 * groups && (offset & 3) != 3;
}

std::uint32_t Card::Read(std::int32_t offset, int width)
{
    if (runningTrains_ != 0 &&
        (Touches(offset, width, kRegGoDone) || Touches(offset, width, kRegIrqStatus)))
        UpdateTrains(Clock::now());
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::int64_t at = std::int64_t(offset) + i;
        std::uint32_t byte = 0xFF;
        // GO/DONE shows the trains still running, not the bytes last written there.
        if (at >= kRegGoDone && at < kRegGoDone + 4)
            byte = (runningTrains_ >> (8 * (at - kRegGoDone))) & 0xFF;
        else if (at >= 0 && at < kRegisterFileSize)
            byte = regs_[std::size_t(at)];
        value |= byte << (8 * i);
    }
    return value;
}

void Card::Write(std::int32_t offset, int width, std::uint32_t value)
{
    bool reset = false, clearStatus = false, inputsChanged = false;
    std::uint32_t go = 0, autoOutBits = 0;
    for (int i = 0; i < width; ++i) {
        const std::int64_t at64 = std::int64_t(offset) + i;
        if (at64 < 0 || at64 >= kRegisterFileSize)
            continue;
        const auto at = std::int32_t(at64);
        const auto byte = std::uint8_t(value >> (8 * i));
        std::uint8_t &reg = regs_[std::size_t(at)];
        if (at >= kRegIrqStatus && at < kRegIrqStatus + 4) {
            reg &= std::uint8_t(~byte);  // write 1 to clear
            continue;
        }
        if (at >= kRegGoDone && at < kRegGoDone + 4)
            go |= std::uint32_t(byte) << (8 * (at - kRegGoDone));
        if (at == kRegReset && byte == 1)
            reset = true;
        if (at == kRegIrqClear && byte != 0)
            clearStatus = true;
        // Rewriting the value already there is no change and raises nothing.
        if (IsCosDataPort(at, groups_) && reg != byte)
            inputsChanged = true;
        // Each train has its own 0x100-byte bank, starting at 0x100: a write to 0x324 is bank 3,
        // hence train bit 2.
        const int bank = at >> 8, inBank = at & 0xFF;
        if (bank >= 1 && bank <= kTrainBits && (inBank == 0x24 || inBank == 0x25))
            autoOutBits |= 1u << (bank - 1);
        reg = byte;
    }
    // Reset overrides the rest of the same write, including GO bits and input changes.
    if (reset) {
        Reset();
        return;
    }
    if (clearStatus)
        for (int i = 0; i < 4; ++i)
            StatusByte(i) = 0;
    if ((regs_[kRegAutoOut] & 1) == 0)
        autoOutBits = 0;
    if (const std::uint32_t start = (go | autoOutBits) & ((1u << kTrainBits) - 1)) {
        const Clock::time_point now = Clock::now();
        // Settles finished trains before a restart overwrites their end times; otherwise their
        // status bits would be lost.
        UpdateTrains(now);
        for (int bit = 0; bit < kTrainBits; ++bit) {
            const bool byGo = go & (1u << bit);
            // Auto-out needs a nonzero pulse count, whereas GO with a count of 0 completes at
            // once.
            const bool byAutoOut = (autoOutBits & (1u << bit)) && regs_[std::size_t(0x100 * (bit + 1) + 8)] != 0;
            if (byGo || byAutoOut)
                StartTrain(bit, now);
        }
    }
    if (inputsChanged)
        RaiseInterrupt();
}

// Settings such as the name and rate survive, and a pending wait is not woken.
void Card::Reset()
{
    regs_.fill(0);
    runningTrains_ = 0;
    interruptLatched = false;
}

// Lasts count times the sum of both phases: 10 pulses of 300 inactive and 200 active take 5000
// microseconds. Starting a running train restarts its time.
void Card::StartTrain(int bit, Clock::time_point now)
{
    const std::size_t bank = std::size_t(0x100 * (bit + 1));
    const std::uint32_t count = regs_[bank + 8];
    const std::uint32_t inactive = regs_[bank + 0x20] | (std::uint32_t(regs_[bank + 0x21]) << 8);
    const std::uint32_t active = regs_[bank + 0x24] | (std::uint32_t(regs_[bank + 0x25]) << 8);
    const std::uint64_t micros = std::uint64_t(count) * (inactive + active);
    if (micros == 0) {
        runningTrains_ &= ~(1u << bit);
        StatusByte(bit / 8) |= std::uint8_t(1u << (bit % 8));
        return;
    }
    trainEnds_[std::size_t(bit)] = now + std::chrono::microseconds(micros);
    runningTrains_ |= 1u << bit;
}

// Trains run without a thread: a train has ended once its end time passed,
// which is worked out whenever the registers that show it are read.
void Card::UpdateTrains(Clock::time_point now)
{
    for (int bit = 0; bit < kTrainBits; ++bit) {
        // The status bit is set only as the train stops, so once cleared it stays clear until
        // another train ends.
        if ((runningTrains_ & (1u << bit)) && now >= trainEnds_[std::size_t(bit)]) {
            runningTrains_ &= ~(1u << bit);
            StatusByte(bit / 8) |= std::uint8_t(1u << (bit % 8));
        }
    }
}

// Surplus bytes are ignored, missing ones leave their ports unchanged, and no interrupt is raised.
void Card::SetCosData(const std::uint8_t *data, int length)
{
    const int n = length < groups_ * 3 ? length : groups_ * 3;
    for (int i = 0; i < n; ++i)
        regs_[std::size_t(4 * (i / 3) + i % 3)] = data[i];
}

// A byte that wraps to 0 carries into the next: FF 00 becomes 00 01.
void Card::ChangeInputsOnce()
{
    // Counts up through all input bytes in delivery order, so consecutive
    // changes never repeat data.
    for (int i = 0; i < groups_ * 3; ++i)
        if (++regs_[std::size_t(4 * (i / 3) + i % 3)] != 0)
            break;
}

// Groups beyond the card's own are filled with zeros, so `out` needs room for groups x 3 bytes.
void Card::CopyCosData(std::uint8_t *out, int groups) const
{
    for (int g = 0; g < groups; ++g)
        for (int i = 0; i < 3; ++i)
            out[3 * g + i] = g < groups_ ? regs_[std::size_t(4 * g + i)] : 0;
}

void Card::RaiseInterrupt()
{
    // A flag, not a count: interrupts raised before it is cleared merge into one. It is set before
    // the notify so that the woken waiter finds it.
    interruptLatched = true;
    StatusByte(3) |= std::uint8_t(kStatusCos >> 24);
    if (waitPending)
        wakeWaiter.notify_all();
}

}  // namespace ksim
