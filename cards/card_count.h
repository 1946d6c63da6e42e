// How many cards the program takes from the driver's count.
#pragma once

#include <algorithm>
#include <cstdint>

// No machine holds more cards than this; a larger count is a driver fault.
// The program then lists only the first MaxCards cards, so a nonsense count
// can neither exhaust memory at start-up nor stall the close's aborts.
inline constexpr std::int32_t MaxCards = 256;

// A negative count means no cards.
constexpr std::int32_t UsableCardCount(std::int32_t reported)
{
    return std::clamp(reported, std::int32_t(0), MaxCards);
}
