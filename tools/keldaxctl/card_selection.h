// The cards as the driver reports them, and the card a command names.
#pragma once

#include "cards/card_core.h"

#include <cstdint>

namespace kctl {

// Throws CardError when start-up found no cards, naming a missing legacy
// kernel driver as the cause when it is.
void RequireCards(const kcards::CardCore &core, const kcards::CardEnumeration &found);

// Enumerates the cards of the core (built on RequireDriverLibrary()) and
// requires some.
void EnumerateCards(kcards::CardCore &core);

// As EnumerateCards, then throws CardError unless the card number names one
// of the table's cards: only the driver knows how many there are.
void EnumerateCards(kcards::CardCore &core, std::int32_t card);

}  // namespace kctl
