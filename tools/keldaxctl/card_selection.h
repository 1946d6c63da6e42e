// The cards as the driver reports them, and the card a command names.
#pragma once

#include "cards/card_core.h"

#include <cstdint>

// Enumerates the cards; throws CardError when there are none, naming a
// missing legacy kernel driver as the cause when it is.
CardEnumeration EnumerateCards(CardCore &core);

// As EnumerateCards, then throws UsageError unless the card number names one
// of the table's cards.
CardEnumeration EnumerateCards(CardCore &core, std::int32_t card);
