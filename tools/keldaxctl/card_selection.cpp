#include "card_selection.h"

#include "command_error.h"

CardEnumeration EnumerateCards(CardCore &core)
{
    CardEnumeration found = core.Enumerate();
    if (found.legacyDriverAbsent)
        throw CardError(QStringLiteral("no cards: the legacy kernel driver (ZANTONT.SYS) is not installed"));
    if (core.Cards().empty())
        throw CardError(QStringLiteral("no cards: the driver reports none"));
    return found;
}

CardEnumeration EnumerateCards(CardCore &core, std::int32_t card)
{
    CardEnumeration found = EnumerateCards(core);
    if (!core.IsCard(card))
        throw UsageError(QStringLiteral("there is no card %1: the driver reports %2 card(s), 0 to %3")
                             .arg(card)
                             .arg(core.Cards().size())
                             .arg(core.Cards().size() - 1));
    return found;
}
