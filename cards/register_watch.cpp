/*
 * Polls one register on a timer. Each beat runs Tick, which reads through Read, reports a change
 * and checks the ends, while the owner may call Read between beats. Both share changes_, so a
 * change first met by Read is not a change again at the next beat.
 */
#include "cards/register_watch.h"

#include "cards/precise_timer.h"
#include "cards/register_access.h"

namespace kcards {

RegisterWatch::RegisterWatch(const keldax::Driver &driver, const RegisterWidth &width, std::uint32_t offset,
                             int intervalMilliseconds, Ends ends, QObject *parent)
    : QObject(parent), driver_(driver), width_(width), offset_(offset), ends_(ends), timer_(new PreciseTimer(this))
{
    timer_->SetInterval(intervalMilliseconds);
    connect(timer_, &PreciseTimer::Timeout, this, &RegisterWatch::Tick);
}

void RegisterWatch::Start(std::int32_t card)
{
    card_ = card;
    timer_->Start();
}

void RegisterWatch::MoveTo(std::int32_t card)
{
    card_ = card;
}

void RegisterWatch::Stop()
{
    timer_->Stop();
}

bool RegisterWatch::Running() const
{
    return timer_->IsActive();
}

RegisterWatch::Reading RegisterWatch::Read(std::int32_t card)
{
    const std::uint32_t value = ReadRegister(driver_, card, width_, offset_);
    const Reading reading{value, EventClock::now(), changes_.Take(value)};
    emit Sampled(card, value, reading.at);
    return reading;
}

void RegisterWatch::Tick()
{
    const std::int32_t card = card_;
    // Asked before Read, whose Take stores the value that Last returns.
    const bool first = !Last();
    const Reading reading = Read(card);
    if (reading.changed) {
        changesSeen_ += first ? 0 : 1;
        emit Changed(card, reading.value, reading.at);
    }
    // With changes set to 2, reads of 5, 5, 7, 9 end the watch at 9.
    const bool enough = ends_.changes && changesSeen_ >= *ends_.changes;
    if (enough || (ends_.value && reading.value == *ends_.value)) {
        // Stopped before the signal, so a slot on Ended finds the watch not running and may start
        // it again.
        Stop();
        emit Ended(card);
    }
}

}  // namespace kcards
