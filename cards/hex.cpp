/*
 * Converts between 32-bit values and the hex digits the user sees and types; ParseHex wraps
 * TryParseHex and turns its empty result into an exception.
 */
#include "cards/hex.h"

#include "driver/keldax_digits.h"

namespace kcards {

QString FormatHex(std::uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

std::optional<std::uint32_t> TryParseHex(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (const QChar c : text) {
        const int digit = keldax::HexDigitValue(c.unicode());
        // Tested before the shift: above 0x0FFFFFFF the top digit is in use and would be lost.
        // Leading zeros do not count against the limit, so "0000000001" passes.
        if (digit < 0 || value > 0x0FFFFFFFu)
            return std::nullopt;
        value = (value << 4) | std::uint32_t(digit);
    }
    return value;
}

std::uint32_t ParseHex(const QString &text)
{
    if (const auto value = TryParseHex(text))
        return *value;
    const QString message = QStringLiteral("'$%1' is not a valid integer value").arg(text);
    throw HexConversionError(message.toStdString());
}

}  // namespace kcards
