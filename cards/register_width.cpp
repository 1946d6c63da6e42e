/*
 * Defines the three register widths, finds one by its bit count and formats a value with the
 * digits of its width.
 */
#include "cards/register_width.h"

#include "cards/hex.h"

namespace kcards {

using keldax::Driver;

const RegisterWidth Register8{&Driver::RelInPortB, &Driver::RelOutPortB, 8, 2, 0xFFFFu, 0xFFu};
const RegisterWidth Register16{&Driver::RelInPort, &Driver::RelOutPort, 16, 4, 0xFFFFu, 0xFFFFu};
const RegisterWidth Register32{&Driver::RelInPortL, &Driver::RelOutPortL, 32, 8, 0xFFFFFFFFu, 0xFFFFFFFFu};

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
    // The digits are a minimum: an 8-bit read of 0x1FF needs three, although Register8 asks for
    // two.
    return FormatHex(value, width.digits);
}

}  // namespace kcards
