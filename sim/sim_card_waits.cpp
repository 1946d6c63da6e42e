// A card's interrupts: the latch, the one wait that may be pending on it,
// and what ends that wait.
#include "sim/sim_card.h"

#include "driver/keldax.h"

namespace ksim {

// Decides when a card's waiter sleeps, wakes and returns. Raising, aborting, failing and removing
// set state and notify wakeWaiter_; the sleeping Wait or PaceWait then rechecks that state itself,
// so a spurious wake does no harm. Both waits share waitPending_, so a card has one wait of either
// kind at a time, and both need bankLock held on entry.
void Card::Latch()
{
    // Interrupts raised before delivery merge into one, timed by the first: raised at 10 and again
    // at 15, latchedAt_ stays 10.
    if (!interruptLatched_)
        latchedAt_ = Clock::now();
    interruptLatched_ = true;
}

void Card::RaiseInterrupt()
{
    Latch();
    SetStatusBits(keldax::IRQStatusCOS);
    if (waitPending_)
        wakeWaiter_.notify_all();
}

// Removal outranks an abort, and both outrank an injected error, which stays stored for a later
// wait unless it is reached here and used up.
int Card::EndingError()
{
    if (removed_)
        return DriverError;
    if (abortRequested_)
        return KELDAX_ERROR_ABORTED;
    const int injected = failNextWait_;
    failNextWait_ = 0;
    return injected;
}

int Card::Wait(std::unique_lock<std::mutex> &bankLock, int groups, std::uint8_t *data)
{
    if (waitPending_)
        return KELDAX_ERROR_WAIT_PENDING;  // that one keeps waiting
    waitPending_ = true;
    abortRequested_ = false;
    int error = 0;
    for (;;) {
        error = EndingError();
        if (error == 0 && autoRate_ == RateStorm && groups_ > 0) {
            ChangeInputsOnce();
            Latch();
        }
        if (error != 0 || interruptLatched_)
            break;
        wakeWaiter_.wait(bankLock);
    }
    waitPending_ = false;
    abortRequested_ = false;
    if (error == 0) {
        interruptLatched_ = false;
        deliveryRaisedAt_ = latchedAt_;
        CopyCOSData(data, groups);
        ++delivered_;
    }
    return error;
}

// Returns 0 at the deadline, or sleeps until an error when no deadline is given. A latched
// interrupt is left for Wait to deliver.
int Card::PaceWait(std::unique_lock<std::mutex> &bankLock, std::optional<Clock::time_point> until)
{
    if (waitPending_)
        return KELDAX_ERROR_WAIT_PENDING;
    waitPending_ = true;
    abortRequested_ = false;
    int error = 0;
    for (;;) {
        error = EndingError();
        if (error != 0 || (until && Clock::now() >= *until))
            break;
        if (until)
            wakeWaiter_.wait_until(bankLock, *until);
        else
            wakeWaiter_.wait(bankLock);
    }
    waitPending_ = false;
    abortRequested_ = false;
    return error;
}

bool Card::Abort()
{
    if (!waitPending_ || abortRequested_)
        return false;
    abortRequested_ = true;
    wakeWaiter_.notify_all();
    return true;
}

void Card::FailNextWait(int error)
{
    failNextWait_ = error;
    wakeWaiter_.notify_all();
}

void Card::RemoveFromBank()
{
    removed_ = true;
    wakeWaiter_.notify_all();
}

void Card::SetAutoRate(std::int32_t perSecond)
{
    autoRate_ = perSecond;
    nextAutoChange_ = Clock::now();
    if (autoRate_ == RateStorm)
        wakeWaiter_.notify_all();  // a pending wait takes the storm at once
}

Clock::time_point Card::MakeDueChange(Clock::time_point now)
{
    // The division needs a positive autoRate_; a rate of 1000 gives 1000000 ns, or 1 ms.
    const auto period = std::chrono::nanoseconds(1000000000 / autoRate_);
    if (nextAutoChange_ <= now) {
        ChangeInputsOnce();
        if (groups_ > 0)
            RaiseInterrupt();
        nextAutoChange_ += period;
        if (nextAutoChange_ <= now)  // fell behind: no burst to catch up
            nextAutoChange_ = now + period;
    }
    return nextAutoChange_;
}

}  // namespace ksim
