// keldax-sim's arguments: card numbers, data bytes and rates, each checked
// with a one-line reason.
#pragma once

#include "tools/common/command_error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ksimcmd {

// A card number of the bank; a number past its cards is a card error.
std::int32_t ParseCard(const std::string &text);
// Bytes, one argument each: one or two hex digits, no prefix.
std::vector<std::uint8_t> ParseData(const std::vector<std::string> &texts);
// Changes per second, 0 to KSIM_MAX_RATE, or "storm".
std::int32_t ParseRate(const std::string &text);

}  // namespace ksimcmd
