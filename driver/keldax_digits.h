// Numbers as every text that a program or a person types for a machine
// writes them: keldaxctl's arguments, the simulated bank's description, the
// variables the programs pass each other and the recording's \u escapes.
// Digits only: no sign, blank or anything beyond ASCII, and no prefix but
// the 0x an address may carry. (The window's data box has rules of its own.)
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

// Hex digits as ReadDigits reads them, after one optional 0x or 0X: the
// way people type addresses and register values.
template <typename Char>
constexpr std::optional<std::uint64_t> ReadHex(std::basic_string_view<Char> text, std::uint64_t max)
{
    if (text.size() >= 2 && text[0] == Char('0') && (text[1] == Char('x') || text[1] == Char('X')))
        text.remove_prefix(2);
    return ReadDigits(text, 16, max);
}

}  // namespace keldax
