// Hexadecimal as the window's user types and reads it: digits without a
// prefix, by the data box's rules. keldaxctl, the bank and the recording
// read numbers strictly instead (driver/keldax_digits.h).
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace kcards {

// value as unsigned 32-bit, upper case, zero-padded to at least `digits`.
QString FormatHex(std::uint32_t value, int digits);

// A text that does not convert; the message is shown to the user as it is.
class HexConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads "$" + text: one or more hex digits (any case), at most 0xFFFFFFFF.
// Leading blanks before the "$" are skipped, so any blank the user typed is
// an error, as are signs, prefixes and suffixes.
std::optional<std::uint32_t> TryParseHex(const QString &text);

// As TryParseHex, but throws HexConversionError "'$text' is not a valid integer value".
std::uint32_t ParseHex(const QString &text);

}  // namespace kcards
