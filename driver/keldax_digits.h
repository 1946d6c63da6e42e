// Numbers as every text that a program or a person types for a machine
// writes them: keldaxctl's arguments, the simulated bank's description and
// the recording's \u escapes. Digits only: no sign, prefix, blank or
// anything beyond ASCII. (The window's data box has rules of its own.)
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace keldax {

// A character's value as a hex digit (0-9, a-f, A-F), or -1.
constexpr int HexDigitValue(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return int(c - U'A') + 10;
    return -1;
}

// One or more digits of the base (10 or 16); nothing for any other text. A
// value above `max` comes back as max + 1, so that a caller can tell "too
// large" from "not a number"; `max` may be anything below 2^64 - 1.
template <typename Char>
constexpr std::optional<std::uint64_t> ReadDigits(std::basic_string_view<Char> text, int base, std::uint64_t max)
{
    if (text.empty())
        return std::nullopt;
    const auto radix = std::uint64_t(base);
    std::uint64_t value = 0;
    bool tooLarge = false;
    for (const Char c : text) {
        const int digit = HexDigitValue(char32_t(c));
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // Checked before it grows, so that no value wraps past 2^64.
        tooLarge = tooLarge || value > max / radix || max - value * radix < std::uint64_t(digit);
        if (!tooLarge)
            value = value * radix + std::uint64_t(digit);
    }
    return tooLarge ? max + 1 : value;
}

}  // namespace keldax
