/*
 * Trims and compares config words as views into the caller's text, without copying it.
 */
#include "sim/cards/config_text.h"

#include <algorithm>
#include <cctype>

namespace ksim {

std::string_view Trim(std::string_view text)
{
    // The cast matters: isspace is undefined for a negative char, which a byte above 0x7F can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool NamesReplay(std::string_view description)
{
    description = Trim(description);
    return description.size() >= ReplayPrefix.size() &&
           EqualsIgnoringCase(description.substr(0, ReplayPrefix.size()), ReplayPrefix);
}

}  // namespace ksim
