/*
 * Turns a card's record into the texts a refresh shows, reading the record without changing it.
 */
#include "cards/card_view.h"

#include "cards/hex.h"

namespace kcards {

CardView ViewOf(const TCardData &card)
{
    const bool hasCOS = card.COSGroups != 0;
    return {IRQCountText(card.IRQCount), hasCOS, hasCOS ? COSDataText(card.COSData) : QString()};
}

QString COSDataText(const TCOSData &data)
{
    QString text;
    // Ten characters a group: two leading blanks, three two-digit bytes and the two blanks between
    // them.
    text.reserve(qsizetype(data.size()) * 10);
    for (const TCOSGroup &group : data)
        text += QStringLiteral("  ") + FormatHex(group[0], 2) + u' ' + FormatHex(group[1], 2) + u' '
                + FormatHex(group[2], 2);
    return text;
}

QString IRQCountText(std::int32_t count)
{
    return count != 0 ? QString::number(count) + QStringLiteral(" IRQ(s) detected") : QString();
}

}  // namespace kcards
