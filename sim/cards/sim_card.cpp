// A card's registers: the register file, the live registers and the pulse
// trains, plus what QueryCardInfo reports.
#include "sim/cards/sim_card.h"

#include "driver/library_kit.h"

#include <algorithm>
#include <cstring>

namespace ksim {

namespace {

constexpr int RegisterByteCount = 4;  // of the 32-bit live registers
// One bit per pulse train; PulseBitCount must stay below 32, as a shift by the full width is
// undefined.
constexpr std::uint32_t AllTrains = (1u << keldax::PulseBitCount) - 1;

// Whether an access of `width` bytes at `offset` overlaps the 32-bit `reg`.
bool Touches(std::int32_t offset, int width, std::int32_t reg)
{
    // Widened to 64 bits so that an offset near the top of the 32-bit range cannot overflow. A
    // 2-byte access at reg - 1 overlaps, one at reg - 2 ends just before it.
    return std::int64_t(offset) < reg + RegisterByteCount && reg < std::int64_t(offset) + width;
}

// Whether the byte at `at` belongs to the 32-bit `reg`.
bool Inside(std::int64_t at, std::int32_t reg) { return at >= reg && at < reg + RegisterByteCount; }

// The output bit whose bank's active time (either byte) is at `at`, or -1.
int ActiveTimeBit(std::int32_t at)
{
    for (int bit = 0; bit < keldax::PulseBitCount; ++bit) {
        const std::int32_t inBank = at - keldax::PulseBank(bit);
        if (inBank == keldax::BankActiveTime || inBank == keldax::BankActiveTime + 1)
            return bit;
    }
    return -1;
}

// Where the i-th data port byte lives, group after group: on a COS card,
// the i-th byte of its COS data.
std::size_t DataPortOffset(int i)
{
    return std::size_t(keldax::COSGroupPort(i / COSBytesPerGroup, i % COSBytesPerGroup));
}

}  // namespace

Card::Card(const CardConfig &config, Clock::time_point created, bool processShared)
    : groups_(config.groups), deviceId_(DeviceIdForGroups(config.groups)), base_(config.base),
      processShared_(processShared), autoRate_(config.rate), nextAutoChange_(created)
{
    SetName(config.name.c_str());
}

void Card::Reinstall(const CardConfig &config, Clock::time_point created)
{
    // The assignment below overwrites the whole card, so both counters are carried across it;
    // incarnation goes up by one, which tells the new card from the one before.
    const std::uint32_t wakeSeq = wakeSeq_, incarnation = incarnation_;
    *this = Card(config, created, processShared_);
    wakeSeq_ = wakeSeq;
    incarnation_ = incarnation + 1;
    WakeWaiter();  // a wait on the card before returns DriverError
}

void Card::SetName(const char *name)
{
    // A longer name is cut so that its closing zero still fits, which Damage and ReportName count
    // on.
    const std::size_t length = std::min(std::strlen(name), name_.size() - 1);
    std::memcpy(name_.data(), name, length);
    name_[length] = '\0';
}

// Gives the first fault found in the card's fields, or an empty string when these checks find
// none.
std::string Card::Damage() const
{
    if (groups_ < 0 || groups_ > MaxCOSGroups)
        return std::to_string(groups_) + " COS groups";
    if (name_.back() != '\0')
        return "its name has no end";
    if (autoRate_ < RateStorm || autoRate_ > MaxRate)
        return "its rate, " + std::to_string(autoRate_) + " a second, is out of range";
    for (const Flag flag : {processShared_, waitPending_, abortRequested_, interruptLatched_, queryFails_,
                            nameSizeForced_})
        if (flag > 1)
            return "its flags are not flags";
    return "";
}

bool Card::IsCOSDataPort(std::int32_t offset) const
{
    for (int i = 0; i < Groups() * COSBytesPerGroup; ++i)
        if (std::size_t(offset) == DataPortOffset(i))
            return true;
    return false;
}

// Puts bytes together lowest first: 34 12 (hex) reads as 0x1234. There is no range check, so the
// caller keeps the whole access inside the register file.
std::uint32_t Card::Stored(std::int32_t offset, int width) const
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= std::uint32_t(regs_[std::size_t(offset + i)]) << (8 * i);
    return value;
}

std::uint32_t Card::Read(std::int32_t offset, int width)
{
    // Trains end only on paper until someone looks, so they are brought up to date before a read
    // that shows them; other reads skip the clock.
    if (runningTrains_ != 0 &&
        (Touches(offset, width, keldax::RegGoDone) || Touches(offset, width, keldax::RegIRQStatus)))
        UpdateTrains(Clock::now());
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::int64_t at = std::int64_t(offset) + i;
        std::uint32_t byte = UnansweredByte;
        // Go/done is answered from runningTrains_, not from the byte last written there: a bit
        // reads 1 while its train runs.
        if (Inside(at, keldax::RegGoDone))
            byte = (runningTrains_ >> (8 * (at - keldax::RegGoDone))) & 0xFF;
        else if (at >= 0 && at < RegisterFileSize)
            byte = regs_[std::size_t(at)];
        value |= byte << (8 * i);
    }
    return value;
}

// Stores the bytes first and only notes their side effects, which follow once the whole access is
// in, so a wide write acts on its final register contents. Bytes outside the register file are
// dropped, the others still count.
void Card::Write(std::int32_t offset, int width, std::uint32_t value)
{
    bool reset = false, clearStatus = false, inputsChanged = false;
    std::uint32_t go = 0, autoOutBits = 0;
    for (int i = 0; i < width; ++i) {
        const std::int64_t at64 = std::int64_t(offset) + i;
        if (at64 < 0 || at64 >= RegisterFileSize)
            continue;
        const auto at = std::int32_t(at64);
        const auto byte = std::uint8_t(value >> (8 * i));
        std::uint8_t &reg = regs_[std::size_t(at)];
        if (Inside(at, keldax::RegIRQStatus)) {
            // Status 0x0F written with 0x05 leaves 0x0A; the byte itself is not stored.
            reg &= std::uint8_t(~byte);  // write 1 to clear
            continue;
        }
        if (Inside(at, keldax::RegGoDone))
            go |= std::uint32_t(byte) << (8 * (at - keldax::RegGoDone));
        if (at == keldax::RegReset && byte == keldax::ResetCommand)
            reset = true;
        if (at == keldax::RegIRQGlobalClear && byte != 0)
            clearStatus = true;
        if (IsCOSDataPort(at) && reg != byte)
            inputsChanged = true;
        if (const int bit = ActiveTimeBit(at); bit >= 0)
            autoOutBits |= keldax::GoMask(bit);
        reg = byte;
    }
    // A reset wins over everything else in the same write: no train starts and no interrupt is
    // raised.
    if (reset) {
        Reset();
        return;
    }
    // Comes before the trains are handled, so that a done bit set further down by this same write
    // survives.
    if (clearStatus)
        std::fill_n(regs_.begin() + keldax::RegIRQStatus, RegisterByteCount, 0);
    if ((regs_[keldax::RegAutoOut] & keldax::AutoOutOn) == 0)
        autoOutBits = 0;
    if ((go | autoOutBits) & AllTrains) {
        const Clock::time_point now = Clock::now();
        // Notes trains that have already ended before StartTrain replaces their end times;
        // otherwise the done bit of a restarted one would be lost.
        UpdateTrains(now);
        for (int bit = 0; bit < keldax::PulseBitCount; ++bit) {
            const bool byGo = go & keldax::GoMask(bit);
            // Writing either byte of the active time starts the train when auto-out is on, but
            // only with a pulse count other than 0. A go bit needs no count; StartTrain then
            // finishes at once.
            const bool byAutoOut = (autoOutBits & keldax::GoMask(bit)) &&
                                   Stored(keldax::PulseBank(bit) + keldax::BankPulseCount, 1) != 0;
            if (byGo || byAutoOut)
                StartTrain(bit, now);
        }
    }
    if (inputsChanged)
        RaiseInterrupt();
}

void Card::Reset()
{
    // Running trains are dropped without a done bit. Their end times may stay, as they are read
    // only for bits set in runningTrains_.
    regs_.fill(0);
    runningTrains_ = 0;
    interruptLatched_ = false;
}

void Card::SetStatusBits(std::uint32_t bits)
{
    for (int i = 0; i < RegisterByteCount; ++i)
        regs_[std::size_t(keldax::RegIRQStatus + i)] |= std::uint8_t(bits >> (8 * i));
}

void Card::StartTrain(int bit, Clock::time_point now)
{
    const std::int32_t bank = keldax::PulseBank(bit);
    const std::uint32_t count = Stored(bank + keldax::BankPulseCount, 1);
    const std::uint32_t inactive = Stored(bank + keldax::BankInactiveTime, 2);
    const std::uint32_t active = Stored(bank + keldax::BankActiveTime, 2);
    // Count 10 with times 300 and 200 lasts 5000 microseconds. The largest, 255 * (65535 + 65535),
    // is 33422850, so nothing overflows.
    const std::uint64_t micros = std::uint64_t(count) * (inactive + active);
    // A train of no length is done at once, and one still running on this bit is stopped.
    if (micros == 0) {
        runningTrains_ &= ~keldax::GoMask(bit);
        SetStatusBits(keldax::IRQStatusTrainDone(bit));
        return;
    }
    trainEnds_[std::size_t(bit)] = now + std::chrono::microseconds(micros);
    runningTrains_ |= keldax::GoMask(bit);
}

// Trains run without a thread: a train has ended once its end time passed,
// which is worked out whenever the registers that show it are read.
void Card::UpdateTrains(Clock::time_point now)
{
    for (int bit = 0; bit < keldax::PulseBitCount; ++bit) {
        if ((runningTrains_ & keldax::GoMask(bit)) && now >= trainEnds_[std::size_t(bit)]) {
            // Clearing the bit makes each train report its end once; otherwise a status bit the
            // program cleared would come back on the next read.
            runningTrains_ &= ~keldax::GoMask(bit);
            SetStatusBits(keldax::IRQStatusTrainDone(bit));
        }
    }
}

// Stores the data without raising an interrupt, unlike SetInputs. Bytes beyond the card's COS
// groups are ignored, so a plain card takes none.
void Card::SetCOSData(const std::uint8_t *data, int length)
{
    const int n = std::min(length, Groups() * COSBytesPerGroup);
    for (int i = 0; i < n; ++i)
        regs_[DataPortOffset(i)] = data[i];
}

void Card::SetInputs(const std::uint8_t *data, int length)
{
    bool changed = false;
    for (int i = 0; i < std::min(length, InputBytes()); ++i) {
        std::uint8_t &port = regs_[DataPortOffset(i)];
        // Compared before the store, and kept once true, so one differing byte is enough for the
        // single interrupt below.
        changed = changed || port != data[i];
        port = data[i];
    }
    // A plain card takes the new inputs too, but has no change of state to signal.
    if (changed && Groups() > 0)
        RaiseInterrupt();
}

int Card::InputBytes() const
{
    return (Groups() > 0 ? Groups() : PlainPortGroups) * COSBytesPerGroup;
}

// A byte that wraps to 0 carries into the next: FF 01 becomes 00 02. Raises no interrupt itself.
void Card::ChangeInputsOnce()
{
    // Counts up through all input bytes in delivery order, so consecutive
    // changes never repeat data.
    for (int i = 0; i < InputBytes(); ++i)
        if (++regs_[DataPortOffset(i)] != 0)
            break;
}

// `out` must hold COSBytesPerGroup bytes for each group asked for; groups the card lacks are
// filled with 0.
void Card::CopyCOSData(std::uint8_t *out, int groups) const
{
    for (int i = 0; i < groups * COSBytesPerGroup; ++i)
        out[i] = i < Groups() * COSBytesPerGroup ? regs_[DataPortOffset(i)] : 0;
}

std::int32_t Card::ReportName(char *buffer, std::int32_t capacity) const
{
    const std::int32_t reported
        = keldax::PutCardName({name_.data(), strnlen(name_.data(), name_.size() - 1)}, buffer, capacity);
    // A forced size replaces only the number returned; PutCardName has run with the real name
    // either way.
    return nameSizeForced_ ? forcedNameSize_ : reported;
}

void Card::SetQueryFault(bool fail, std::optional<std::int32_t> nameSize)
{
    queryFails_ = fail;
    // Kept apart from the number, so that a forced size of 0 differs from none; passing no size
    // ends the forcing.
    nameSizeForced_ = nameSize.has_value();
    forcedNameSize_ = nameSize.value_or(0);
}

}  // namespace ksim
