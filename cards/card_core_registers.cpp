// Register reads and writes on a card.
#include "cards/card_core.h"

namespace kcards {

std::uint32_t CardCore::ReadRegister(std::int32_t card, const RegisterWidth &width, std::uint32_t offset)
{
    return width.Read(card, offset);
}

std::uint32_t CardCore::WriteRegister(std::int32_t card, const RegisterWidth &width, std::uint32_t offset,
                                      std::uint32_t data)
{
    return width.Write(card, offset, data);
}

}  // namespace kcards
