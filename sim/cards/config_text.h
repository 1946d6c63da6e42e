// Word handling shared by the parsers of a bank config and its card tokens.
#pragma once

#include <string_view>

namespace ksim {

// Without surrounding white space.
std::string_view Trim(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// How a KELDAX_SIM_BANK that replays a recording begins.
inline constexpr std::string_view ReplayPrefix = "replay:";
// Whether the description replays a recording (replay.h reads the rest).
bool NamesReplay(std::string_view description);

}  // namespace ksim
