/*
 * Carries out one register read or write from typed hex text. The RegisterWidth passed in supplies
 * the driver function, the masks and the digits, so neither method branches on the width.
 */
#include "cards/register_access.h"

#include "cards/card_core.h"
#include "cards/hex.h"
#include "driver/keldax.h"

// An 8-bit read keeps 16 bits: a returned $1FF shows as "1FF", as 2 digits is just the minimum.
const RegisterWidth Register8{&RelInPortB, &RelOutPortB, 8, 2, 0xFFFFu, 0xFFu};
const RegisterWidth Register16{&RelInPort, &RelOutPort, 16, 4, 0xFFFFu, 0xFFFFu};
const RegisterWidth Register32{&RelInPortL, &RelOutPortL, 32, 8, 0xFFFFFFFFu, 0xFFFFFFFFu};

std::optional<RegisterWidth> RegisterWidthOf(int bits)
{
    switch (bits) {
    case 8:
        return Register8;
    case 16:
        return Register16;
    case 32:
        return Register32;
    default:
        return std::nullopt;
    }
}

QString CardCore::ReadRegister(std::int32_t card, const RegisterWidth &width, const QString &offsetText)
{
    // Set before parsing, so a text that throws still changes the current card.
    currentCard_ = card;
    const std::uint32_t offset = ParseHex(offsetText);
    const auto value = std::uint32_t(width.read(card, std::int32_t(offset)));
    return FormatHex(value & width.shownBits, width.digits);
}

QString CardCore::WriteRegister(std::int32_t card, const RegisterWidth &width, const QString &offsetText,
                                const QString &dataText)
{
    currentCard_ = card;
    const std::uint32_t offset = ParseHex(offsetText);
    // Both texts are parsed before the driver is called, so a bad one writes nothing. 1FF typed at
    // 8 bits writes and returns FF.
    const std::uint32_t data = ParseHex(dataText) & width.writtenBits;
    width.write(card, std::int32_t(offset), std::int32_t(data));
    return FormatHex(data, width.digits);
}
