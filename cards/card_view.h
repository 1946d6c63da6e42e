// The card view's texts, derived from a card's record.
#pragma once

#include "cards/card_data.h"

#include <QString>

// "  01 FF 00  10 20 30": each group as two spaces and three hex bytes.
QString COSDataText(const TCOSData &data);

// "3 IRQ(s) detected", or empty for a count of 0.
QString IRQCountText(std::int32_t count);
