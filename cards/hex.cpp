#include "cards/hex.h"

QString FormatHex(std::uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<std::uint32_t> TryParseHex(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (const QChar c : text) {
        const int digit = HexDigitValue(c);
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
