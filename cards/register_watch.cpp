#include "cards/register_watch.h"

#include "cards/precise_timer.h"

RegisterWatch::RegisterWatch(std::int32_t card, const RegisterWidth &width, std::uint32_t offset,
                             int intervalMilliseconds, std::optional<int> changes, QObject *parent)
    : QObject(parent), card_(card), width_(width), offset_(offset), changes_(changes), timer_(new PreciseTimer(this))
{
    timer_->setInterval(intervalMilliseconds);
    connect(timer_, &PreciseTimer::timeout, this, &RegisterWatch::Sample);
}

void RegisterWatch::Start()
{
    timer_->start();
    Sample();
}

void RegisterWatch::Stop()
{
    if (!timer_->isActive())
        return;
    timer_->stop();
    emit Ended();
}

bool RegisterWatch::Running() const
{
    return timer_->isActive();
}

void RegisterWatch::Sample()
{
    const std::uint32_t value = std::uint32_t(width_.read(card_, std::int32_t(offset_))) & width_.writtenBits;
    const EventTime at = EventClock::now();
    emit Sampled(value, at);
    if (last_ == value)
        return;
    const bool first = !last_;
    last_ = value;
    emit Changed(value, at);
    if (!first && changes_ && ++changesSeen_ >= *changes_)
        Stop();
}
