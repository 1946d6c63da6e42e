#include "cards/precise_timer.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace kcards {

PreciseTimer::PreciseTimer(QObject *parent)
    : QObject(parent), fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "timerfd_create");
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PreciseTimer::Expired);
}

PreciseTimer::~PreciseTimer()
{
    // The event loop must forget the descriptor before it is closed.
    delete notifier_;
    ::close(fd_);
}

void PreciseTimer::SetInterval(int milliseconds)
{
    interval_ = std::max(milliseconds, 1);
    if (active_)
        Arm(interval_);
}

void PreciseTimer::Start()
{
    if (active_)
        return;
    active_ = true;
    Arm(interval_);
}

void PreciseTimer::Stop()
{
    active_ = false;
    Arm(0);
}

bool PreciseTimer::IsActive() const
{
    return active_;
}

// 0 disarms; re-arming also drops expirations not yet read.
void PreciseTimer::Arm(int milliseconds)
{
    itimerspec period{};
    period.it_interval.tv_sec = milliseconds / 1000;
    period.it_interval.tv_nsec = long(milliseconds % 1000) * 1000000L;
    period.it_value = period.it_interval;
    timerfd_settime(fd_, 0, &period, nullptr);
}

void PreciseTimer::Expired()
{
    // An activation can still arrive after Stop() in the same event loop
    // pass; the drained descriptor then has nothing to read.
    std::uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations || !active_)
        return;
    emit Timeout();
}

}  // namespace kcards
