/*
 * Keeps a card's pulse-train registers and plays the trains in real time. Write stores bytes and
 * starts trains; a single thread, created with the first train that has pulses to run, works out
 * the edges due and passes them to drive_. Registers and train states are shared under mutex_, and
 * a change is followed by a notify so that the thread works out its next deadline afresh.
 */
#include "driver/pulse_trains.h"

#include "driver/keldax_registers.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace keldax {

namespace {

// The bit whose bank holds `offset`, and the offset in the bank; none for
// another register.
struct BankByte {
    int bit = -1;
    std::int32_t at = 0;
};
// Offset 0x325 is 0x25 into the bank at 0x300: bit 2, high byte of the active time.
BankByte BankByteAt(std::int64_t offset)
{
    for (int bit = 0; bit < keldax::PulseBitCount; ++bit) {
        const std::int64_t at = offset - keldax::PulseBank(bit);
        if (at == keldax::BankPulseCount || (at >= keldax::BankInactiveTime && at < keldax::BankInactiveTime + 2) ||
            (at >= keldax::BankActiveTime && at < keldax::BankActiveTime + 2))
            return {bit, std::int32_t(at)};
    }
    return {};
}

bool In32(std::int64_t offset, std::int32_t reg) { return offset >= reg && offset < reg + 4; }

void SetByte(std::uint16_t &word, int byte, std::uint8_t value)
{
    word = std::uint16_t(byte == 0 ? (word & 0xFF00) | value : (word & 0x00FF) | (value << 8));
}

}  // namespace

PulseTrains::PulseTrains(Drive drive) : drive_(std::move(drive)) {}

PulseTrains::~PulseTrains()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the thread cannot miss it between testing ending_ and starting
        // to wait.
        ending_ = true;
    }
    changed_.notify_all();
    if (runner_.joinable())
        runner_.join();
}

bool PulseTrains::Holds(std::int64_t offset)
{
    return offset == keldax::RegAutoOut || In32(offset, keldax::RegIRQStatus) || In32(offset, keldax::RegGoDone) ||
           BankByteAt(offset).bit >= 0;
}

std::uint8_t PulseTrains::Read(std::int64_t offset)
{
    std::lock_guard lock(mutex_);
    if (offset == keldax::RegAutoOut)
        return autoOut_;
    if (In32(offset, keldax::RegIRQStatus))
        return std::uint8_t(status_ >> (8 * (offset - keldax::RegIRQStatus)));
    if (In32(offset, keldax::RegGoDone)) {
        std::uint32_t running = 0;
        for (int bit = 0; bit < keldax::PulseBitCount; ++bit)
            running |= trains_[std::size_t(bit)].running ? keldax::GoMask(bit) : 0;
        // The mask is served a byte at a time: RegGoDone + 1 reads trains 8..15.
        return std::uint8_t(running >> (8 * (offset - keldax::RegGoDone)));
    }
    // Only for offsets that Holds accepts: for others the bit is -1, no index into banks_.
    const BankByte place = BankByteAt(offset);
    const Bank &bank = banks_[std::size_t(place.bit)];
    if (place.at == keldax::BankPulseCount)
        return bank.count;
    const std::uint16_t word = place.at < keldax::BankActiveTime ? bank.inactiveUs : bank.activeUs;
    // Both times start at an even distance from BankInactiveTime, so the remainder picks the byte:
    // 0x25 gives 5 % 2 = 1, the high one.
    return std::uint8_t(word >> (8 * ((place.at - keldax::BankInactiveTime) % 2)));
}

void PulseTrains::Write(std::int64_t offset, std::uint8_t value)
{
    std::unique_lock lock(mutex_);
    if (offset == keldax::RegAutoOut) {
        autoOut_ = value;
    } else if (In32(offset, keldax::RegIRQStatus)) {
        // Ones clear and zeros leave alone: 0x80 written to RegIRQStatus + 3 clears bit 31 only.
        status_ &= ~(std::uint32_t(value) << (8 * (offset - keldax::RegIRQStatus)));
    } else if (In32(offset, keldax::RegGoDone)) {
        const int first = int(offset - keldax::RegGoDone) * 8;
        // The byte at RegGoDone + 3 would begin at bit 24, past the last train, so it starts
        // nothing.
        for (int bit = first; bit < std::min(first + 8, keldax::PulseBitCount); ++bit)
            if (value & (1u << (bit - first)))
                Start(bit);
    } else {
        const BankByte place = BankByteAt(offset);
        Bank &bank = banks_[std::size_t(place.bit)];
        if (place.at == keldax::BankPulseCount)
            bank.count = value;
        else if (place.at < keldax::BankActiveTime)
            SetByte(bank.inactiveUs, place.at - keldax::BankInactiveTime, value);
        else {
            SetByte(bank.activeUs, place.at - keldax::BankActiveTime, value);
            // A zero count starts nothing here, so it raises no done bit, whereas a GO write for
            // such a bank does.
            if ((autoOut_ & keldax::AutoOutOn) && bank.count != 0)
                Start(place.bit);
        }
    }
    lock.unlock();
    changed_.notify_all();
}

void PulseTrains::Reset()
{
    {
        std::lock_guard lock(mutex_);
        banks_ = {};
        for (Train &train : trains_)
            train.running = false;
        status_ = 0;
        autoOut_ = 0;
    }
    changed_.notify_all();
}

// Called with mutex_ held. Starting a running train replaces its state, so it begins again with
// the full count.
void PulseTrains::Start(int bit)
{
    const Bank &bank = banks_[std::size_t(bit)];
    Train &train = trains_[std::size_t(bit)];
    if (bank.count == 0 || bank.activeUs == 0 || bank.inactiveUs == 0) {
        // Nothing to run: it ends at once.
        train.running = false;
        status_ |= keldax::IRQStatusTrainDone(bit);
        return;
    }
    // The first edge is due at once. A new thread blocks on mutex_ until Write lets go of it.
    train = {true, false, bank.count, Clock::now()};
    if (!runner_.joinable())
        runner_ = std::thread([this] { Run(); });
}

void PulseTrains::Run()
{
    std::unique_lock lock(mutex_);
    while (!ending_) {
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> next;
        std::vector<std::pair<int, bool>> levels;
        for (int bit = 0; bit < keldax::PulseBitCount; ++bit) {
            Train &train = trains_[std::size_t(bit)];
            const Bank &bank = banks_[std::size_t(bit)];
            bool edged = false;
            // Catches up on every edge already due. Two pulses of 1000 us active and 2000 us
            // inactive rise at 0 and 3000, fall at 1000 and 4000, and the train ends at 6000,
            // after the last inactive time.
            while (train.running && train.next <= now) {
                if (!train.high && train.pulsesLeft == 0) {
                    // Its last edge is driven before it reads as ended.
                    if (edged)
                        break;
                    train.running = false;
                    status_ |= keldax::IRQStatusTrainDone(bit);
                    break;
                }
                // Each edge at its own deadline from the train's start.
                train.high = !train.high;
                train.pulsesLeft -= train.high ? 1 : 0;
                // Counted from the previous deadline, not from now, so a late wake-up does not
                // delay the later edges.
                train.next += std::chrono::microseconds(train.high ? bank.activeUs : bank.inactiveUs);
                levels.emplace_back(bit, train.high);
                edged = true;
            }
            if (train.running && (!next || train.next < *next))
                next = train.next;
        }
        if (!levels.empty()) {
            // drive_ runs without the mutex, so it can call Read or Write without deadlock.
            // Registers may have changed meanwhile, hence the fresh pass instead of a wait on the
            // old deadline.
            lock.unlock();
            for (const auto &[bit, level] : levels)
                drive_(bit, level);
            lock.lock();
            continue;
        }
        // With no train running there is no deadline, and the thread sleeps until notified. An
        // early wake-up does no harm, as each pass tests the deadlines again.
        if (next)
            changed_.wait_until(lock, *next);
        else
            changed_.wait(lock);
    }
}

}  // namespace keldax
