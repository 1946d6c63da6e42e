// Word handling shared by the parsers of a bank config and its card tokens.
#pragma once

#include <string_view>

namespace ksim {

// Without surrounding white space.
std::string_view Trim(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace ksim
