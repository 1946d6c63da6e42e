// One card of a bank config: KIND[@BASE][:RATE].
#pragma once

#include "sim/cards/card_config.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ksim {

struct CardToken {
    CardConfig card;                   // its base is left to the bank
    std::optional<std::int32_t> base;  // none: the bank chooses one
};

// Parses a trimmed token. On an error returns false and sets `error` to a
// one-line explanation that quotes the token.
bool ParseCardToken(std::string_view token, CardToken &parsed, std::string &error);

}  // namespace ksim
