/*
 * Reads and writes a card's registers through pointers to the driver's member functions, so one
 * pair of functions serves all three widths. ReadRegister and WriteRegister take the driver
 * function and the mask from the same RegisterWidth, which a caller can get from RegisterWidthOf.
 */
#include "cards/register_access.h"

#include "cards/hex.h"

namespace kcards {

using keldax::Driver;

const RegisterWidth Register8{&Driver::RelInPortB, &Driver::RelOutPortB, 8, 2, 0xFFFFu, 0xFFu};
const RegisterWidth Register16{&Driver::RelInPort, &Driver::RelOutPort, 16, 4, 0xFFFFu, 0xFFFFu};
const RegisterWidth Register32{&Driver::RelInPortL, &Driver::RelOutPortL, 32, 8, 0xFFFFFFFFu, 0xFFFFFFFFu};

std::uint32_t ReadRegister(const keldax::Driver &driver, std::int32_t card, const RegisterWidth &width,
                           std::uint32_t offset)
{
    // The driver's signed result is made unsigned before the mask: a 16-bit read that comes back
    // as -32768 gives 0x8000.
    return std::uint32_t((driver.*width.read)(card, std::int32_t(offset))) & width.shownBits;
}

std::uint32_t WriteRegister(const keldax::Driver &driver, std::int32_t card, const RegisterWidth &width,
                            std::uint32_t offset, std::uint32_t data)
{
    // With Register8, data 0x1234 is written and returned as 0x34.
    const std::uint32_t written = data & width.writtenBits;
    (driver.*width.write)(card, std::int32_t(offset), std::int32_t(written));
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
    return FormatHex(value, width.digits);
}

}  // namespace kcards
