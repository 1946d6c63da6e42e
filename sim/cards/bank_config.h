// The KELDAX_SIM_BANK description of a simulated card bank, parsed.
#pragma once

#include "driver/keldax_limits.h"
#include "sim/cards/card_config.h"

#include <string>
#include <string_view>
#include <vector>

namespace ksim {

struct BankConfig {
    std::vector<CardConfig> cards;
    bool legacyDriverPresent = true;
};

BankConfig DefaultBank();

// Parses a description; an empty one gives the default bank. On a syntax
// error returns false and sets `error` to a one-line explanation.
bool ParseBank(std::string_view description, BankConfig &bank, std::string &error);

}  // namespace ksim
