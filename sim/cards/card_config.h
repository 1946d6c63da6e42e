// One simulated card as a bank config describes it: its kind (COS groups),
// base port, rate of generated input changes and name.
#pragma once

#include "sim/keldax_sim.h"

#include <cstdint>
#include <string>

namespace ksim {

inline constexpr std::int32_t PortWindow = 0x40;  // absolute ports per card
inline constexpr std::int32_t RateStorm = -1;
inline constexpr std::int32_t MaxRate = KSIM_MAX_RATE;

struct CardConfig {
    int groups = 0;  // 0: plain card without change-of-state inputs
    std::int32_t base = 0;
    std::int32_t rate = 0;  // auto input changes per second, RateStorm, 0 off
    std::string name;
};

std::int32_t DeviceIdForGroups(int groups);

}  // namespace ksim
