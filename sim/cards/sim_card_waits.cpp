// A card's interrupts: the latch, the one wait that may be pending on it,
// and what ends that wait.
#include "sim/cards/sim_card.h"

#include "driver/keldax.h"
#include "sim/cards/waiter_lock.h"

#include <algorithm>
#include <atomic>

namespace ksim {

namespace {

// A waiter sleeps no longer than this before it looks at its card again:
// were the program that changed the card killed between the change and its
// wake-up call, the wait would otherwise miss it.
constexpr auto LookAgain = std::chrono::milliseconds(500);

}  // namespace

void Card::WakeWaiter()
{
    std::atomic_ref(wakeSeq_).fetch_add(1);
    FutexWakeAll(wakeSeq_, processShared_);
}

void Card::Sleep(BankLock &bankLock, std::uint32_t seen, std::optional<Clock::time_point> until)
{
    const Clock::time_point bound = Clock::now() + LookAgain;
    const bool processShared = processShared_;  // the card may be reinstalled while unlocked
    bankLock.Unlock();
    FutexWait(wakeSeq_, seen, processShared, until ? std::min(*until, bound) : bound);
    bankLock.Lock();
}

void Card::Latch()
{
    if (!interruptLatched_)
        latchedAt_ = Clock::now();
    interruptLatched_ = true;
}

void Card::RaiseInterrupt()
{
    Latch();
    SetStatusBits(keldax::IRQStatusCOS);
    if (waitPending_)
        WakeWaiter();
}

int Card::EndingError()
{
    if (abortRequested_)
        return KELDAX_ERROR_ABORTED;
    const int injected = failNextWait_;
    failNextWait_ = 0;
    return injected;
}

bool Card::WaitPending()
{
    if (waitPending_ && !WaiterRuns({waiterToken_, waiterSlot_})) {
        // Killed in the middle of its wait: the card is free again.
        waitPending_ = false;
        abortRequested_ = false;
    }
    return waitPending_;
}

bool Card::BeginWait()
{
    if (WaitPending())
        return false;  // that one keeps waiting
    const Waiter own = OwnWaiter();
    waitPending_ = true;
    waiterToken_ = own.token;
    waiterSlot_ = own.slot;
    abortRequested_ = false;
    return true;
}

void Card::EndWait()
{
    waitPending_ = false;
    abortRequested_ = false;
}

bool Card::StillWaiting(std::uint32_t incarnation) const
{
    return incarnation_ == incarnation && waitPending_ && waiterToken_ == OwnWaiter().token;
}

int Card::Wait(BankLock &bankLock, int groups, std::uint8_t *data)
{
    if (!BeginWait())
        return KELDAX_ERROR_WAIT_PENDING;
    const std::uint32_t incarnation = incarnation_;
    int error = 0;
    for (;;) {
        error = EndingError();
        if (error == 0 && autoRate_ == RateStorm && Groups() > 0) {
            ChangeInputsOnce();
            Latch();
        }
        if (error != 0 || interruptLatched_)
            break;
        Sleep(bankLock, std::atomic_ref(wakeSeq_).load(), std::nullopt);
        if (!StillWaiting(incarnation)) {
            // The bank was replaced, or its file changed: this is another
            // card now, or one no abort would find this wait on.
            return DriverError;
        }
    }
    EndWait();
    if (error == 0) {
        interruptLatched_ = false;
        deliveryRaisedAt_ = latchedAt_;
        CopyCOSData(data, groups);
        ++delivered_;
    }
    return error;
}

int Card::PaceWait(BankLock &bankLock, std::optional<Clock::time_point> until)
{
    if (!BeginWait())
        return KELDAX_ERROR_WAIT_PENDING;
    const std::uint32_t incarnation = incarnation_;
    int error = 0;
    for (;;) {
        error = EndingError();
        if (error != 0 || (until && Clock::now() >= *until))
            break;
        Sleep(bankLock, std::atomic_ref(wakeSeq_).load(), until);
        if (!StillWaiting(incarnation))
            return DriverError;
    }
    EndWait();
    return error;
}

bool Card::Abort()
{
    if (!WaitPending() || abortRequested_)
        return false;
    abortRequested_ = true;
    WakeWaiter();
    return true;
}

void Card::FailNextWait(int error)
{
    failNextWait_ = error;
    WakeWaiter();
}

void Card::SetAutoRate(std::int32_t perSecond)
{
    autoRate_ = perSecond;
    nextAutoChange_ = Clock::now();
    if (autoRate_ == RateStorm)
        WakeWaiter();  // a pending wait takes the storm at once
}

Clock::time_point Card::MakeDueChange(Clock::time_point now)
{
    const auto period = std::chrono::nanoseconds(1000000000 / autoRate_);
    if (nextAutoChange_ <= now) {
        ChangeInputsOnce();
        if (Groups() > 0)
            RaiseInterrupt();
        nextAutoChange_ += period;
        if (nextAutoChange_ <= now)  // fell behind: no burst to catch up
            nextAutoChange_ = now + period;
    }
    return nextAutoChange_;
}

}  // namespace ksim
