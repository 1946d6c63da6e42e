// The KELDAX_SIM_BANK description of a simulated card bank, parsed.
#pragma once

#include "driver/keldax_limits.h"
#include "sim/keldax_sim.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

struct BankConfig {
    std::vector<CardConfig> cards;
    bool legacyDriverPresent = true;
};

BankConfig DefaultBank();

// Parses a description; an empty one gives the default bank. On a syntax
// error returns false and sets `error` to a one-line explanation.
bool ParseBank(std::string_view description, BankConfig &bank, std::string &error);

std::int32_t DeviceIdForGroups(int groups);

}  // namespace ksim
