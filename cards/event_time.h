// When something happened on a card. steady_clock is CLOCK_MONOTONIC here:
// times taken on different threads compare, and a clock set by hand or by
// NTP never moves them.
#pragma once

#include <chrono>

namespace kcards {

using EventClock = std::chrono::steady_clock;
using EventTime = EventClock::time_point;

}  // namespace kcards
