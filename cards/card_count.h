// How many cards the program takes from the driver's count.
#pragma once

#include "driver/keldax_limits.h"

#include <algorithm>
#include <cstdint>

namespace kcards {

// A negative count means no cards; one above keldax::MaxCards is cut to it.
constexpr std::int32_t UsableCardCount(std::int32_t reported)
{
    return std::clamp(reported, std::int32_t(0), keldax::MaxCards);
}

}  // namespace kcards
