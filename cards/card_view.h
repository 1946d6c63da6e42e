// The view of the selected card, and the texts it is made of.
#pragma once

#include "cards/card_data.h"

#include <QString>

#include <cstdint>

// What a refresh of the card view shows, read from the card's record.
struct CardView {
    std::int32_t card;
    QString irqCountText;  // empty for no interrupts
    bool hasCOS;  // false: the IRQ group is hidden
    QString cosDataText;  // only for a card with COS groups
};

// "  01 FF 00  10 20 30": each group as two spaces and three hex bytes.
QString COSDataText(const TCOSData &data);

// "3 IRQ(s) detected", or empty for a count of 0.
QString IRQCountText(std::int32_t count);
