#include "cards/register_access.h"

namespace kcards {

std::uint32_t ReadRegister(const keldax::Driver &driver, std::int32_t card, const RegisterWidth &width,
                           std::uint32_t offset)
{
    return std::uint32_t((driver.*width.read)(card, std::int32_t(offset))) & width.shownBits;
}

std::uint32_t WriteRegister(const keldax::Driver &driver, std::int32_t card, const RegisterWidth &width,
                            std::uint32_t offset, std::uint32_t data)
{
    const std::uint32_t written = data & width.writtenBits;
    (driver.*width.write)(card, std::int32_t(offset), std::int32_t(written));
    return written;
}

}  // namespace kcards
