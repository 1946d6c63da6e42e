// Text from outside the program (a card's name from a driver or a
// recording, a line or a path from a file) as every program prints it to a
// terminal: what a terminal would take as a command, C0 (ESC among them),
// DEL and C1, is shown as \xHH with the character's code, never sent, so
// that a name cannot retitle or recolour the user's terminal. A byte that is
// not UTF-8 is shown as \xHH too, and the backslash as \x5C, so that every
// backslash printed starts an escape. Everything else passes as it is.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace keldax {

// Whether a terminal takes the character as a control: C0, DEL or C1.
constexpr bool IsTerminalControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The length of the UTF-8 character at the start of `text`, or 0 when it
// does not start with one.
constexpr std::size_t UTF8Length(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (first < 0x80)
        return 1;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = first == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// UTF-8 text as it is printed.
inline std::string PrintableText(std::string_view text)
{
    std::string printable;
    printable.reserve(text.size());
    auto escape = [&](unsigned code) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
        printable += escaped;
    };
    while (!text.empty()) {
        const std::size_t length = UTF8Length(text);
        const auto first = static_cast<unsigned char>(text[0]);
        const auto second = length == 2 ? static_cast<unsigned char>(text[1]) : 0u;
        if (length == 0 || (length == 1 && (IsTerminalControl(first) || first == '\\')))
            escape(first);
        else if (length == 2 && first == 0xC2 && IsTerminalControl(second))  // C1: U+0080..U+009F
            escape(second);
        else
            printable += text.substr(0, length);
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return printable;
}

// A card's name, Latin-1 bytes as the driver gives it, as it is printed:
// in UTF-8, as the programs built on Qt print it.
inline std::string PrintableName(std::string_view latin1)
{
    std::string text;
    text.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += char(0xC0 | (byte >> 6));
            text += char(0x80 | (byte & 0x3F));
        }
    }
    return PrintableText(text);
}

}  // namespace keldax
