/*
 * Each width is a row of driver functions and masks, so reads, writes and display share one code
 * path.
 */
#include "cards/register_width.h"

#include "cards/hex.h"
#include "driver/keldax.h"

namespace kcards {

const RegisterWidth Register8{&RelInPortB, &RelOutPortB, 8, 2, 0xFFFFu, 0xFFu};
const RegisterWidth Register16{&RelInPort, &RelOutPort, 16, 4, 0xFFFFu, 0xFFFFu};
const RegisterWidth Register32{&RelInPortL, &RelOutPortL, 32, 8, 0xFFFFFFFFu, 0xFFFFFFFFu};

std::uint32_t RegisterWidth::Read(std::int32_t card, std::uint32_t offset) const
{
    // A driver's -1 becomes 0xFFFFFFFF before the mask: Register8 then gives 0xFFFF, Register32
    // all 32 bits.
    return std::uint32_t(read(card, std::int32_t(offset))) & shownBits;
}

std::uint32_t RegisterWidth::Write(std::int32_t card, std::uint32_t offset, std::uint32_t data) const
{
    // Data 0x1234 through Register8 sends and returns 0x34; the driver's own result is not passed
    // on.
    const std::uint32_t written = data & writtenBits;
    write(card, std::int32_t(offset), std::int32_t(written));
    return written;
}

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

QString RegisterText(std::uint32_t value, const RegisterWidth &width)
{
    // The digits are a minimum, so an 8-bit read of 0xFFFF shows four.
    return FormatHex(value, width.digits);
}

}  // namespace kcards
