// The view of a card, and the texts it is made of.
#pragma once

#include "cards/card_data.h"

#include <QString>

#include <cstdint>

namespace kcards {

// What a refresh of a card's view shows.
struct CardView {
    QString irqCountText;  // empty for no interrupts
    bool hasCOS;  // false: the IRQ group is hidden
    QString cosDataText;  // only for a card with COS groups
};

// The view of a card as its record reads now.
CardView ViewOf(const TCardData &card);

// "  01 FF 00  10 20 30": each group as two spaces and three hex bytes.
QString COSDataText(const TCOSData &data);

// "3 IRQ(s) detected", or empty for a count of 0.
QString IRQCountText(std::int32_t count);

}  // namespace kcards
