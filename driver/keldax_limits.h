// What no machine exceeds. A larger count from a driver, a bank or a
// recording is a fault: the program takes the first MaxCards cards, so a
// nonsense count can neither exhaust memory nor stall the close's aborts.
#pragma once

#include <cstdint>

namespace keldax {

inline constexpr std::int32_t MaxCards = 256;
// Change-of-state groups a card has at most: a wait asks for 1 to this many.
inline constexpr int MaxCOSGroups = 5;

}  // namespace keldax
