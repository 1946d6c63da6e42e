// ParseHex and TryParseHex against a plain reading of the same rules.
//
// Input: first byte 0 reads the rest as Latin-1 text, anything else as
// UTF-16 code units, so non-ASCII digits and stray surrogates come in too.
#include "cards/hex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

using namespace kcards;

namespace {

// Digits only, at least one, and the value must stay within 32 bits.
std::optional<std::uint32_t> Reference(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else
            return std::nullopt;
        value = value * 16 + std::uint64_t(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return std::uint32_t(value);
}

[[noreturn]] void Fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s for text \"%s\"\n", what, text.toUtf8().constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char *rest = reinterpret_cast<const char *>(data + 1);
    std::u16string units((size - 1) / 2, u'\0');  // aligned copy of the code units
    std::memcpy(units.data(), rest, units.size() * 2);
    const QString text = data[0] == 0 ? QString::fromLatin1(rest, qsizetype(size - 1))
                                      : QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));

    const std::optional<std::uint32_t> expected = Reference(text);
    if (TryParseHex(text) != expected)
        Fail("TryParseHex disagrees", text);
    try {
        const std::uint32_t value = ParseHex(text);
        if (!expected || value != *expected)
            Fail("ParseHex accepted or misread", text);
    } catch (const HexConversionError &error) {
        if (expected)
            Fail("ParseHex refused", text);
        // The message travels as UTF-8, which turns a lone surrogate into a
        // replacement, and what() ends at the first NUL.
        const QString message = QStringLiteral("'$") + text + QStringLiteral("' is not a valid integer value");
        if (std::string(error.what()) != message.toStdString().c_str())
            Fail("ParseHex gave the wrong message", text);
    }
    return 0;
}
