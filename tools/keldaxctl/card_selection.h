// The cards as the driver reports them, and the card a command names.
#pragma once

#include "cards/card_core.h"
#include "tools/keldaxctl/command_line.h"

#include <cstdint>

namespace kctl {

// Throws CardError when start-up found no cards, naming a missing legacy
// kernel driver as the cause when it is.
void RequireCards(const kcards::CardCore &core, const kcards::CardEnumeration &found);

// Enumerates the cards of the core and requires some.
void EnumerateCards(kcards::CardCore &core);

// As EnumerateCards, then returns the card's number: the argument's own, or
// that of the one card whose name has the argument as its label or a word
// of it (a GPIO chip's kernel name, "gpiochip2"), since numbers shift when
// a chip is unplugged in front of another. Throws UsageError for a name of
// no card or of several (naming them), CardError unless the number names
// one of the table's cards (only the driver knows how many there are) and
// the driver described it: a card it gave no information on has no known
// registers or inputs to act on.
std::int32_t EnumerateCards(kcards::CardCore &core, const CardArgument &card);

// "card N ENTRY" as every command names a card to the user, the entry's
// controls escaped: a driver's name never reaches the terminal raw.
QString CardText(const kcards::CardCore &core, std::int32_t card);

}  // namespace kctl
