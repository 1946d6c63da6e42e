// Register reads and writes on a card.
#include "cards/card_core.h"

std::uint32_t CardCore::ReadRegister(std::int32_t card, const RegisterWidth &width, std::uint32_t offset)
{
    currentCard_ = card;
    return std::uint32_t(width.read(card, std::int32_t(offset))) & width.shownBits;
}

std::uint32_t CardCore::WriteRegister(std::int32_t card, const RegisterWidth &width, std::uint32_t offset,
                                      std::uint32_t data)
{
    currentCard_ = card;
    const std::uint32_t written = data & width.writtenBits;
    width.write(card, std::int32_t(offset), std::int32_t(written));
    return written;
}
