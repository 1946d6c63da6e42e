#include "tools/keldaxctl/card_selection.h"

#include "tools/keldaxctl/command_error.h"

namespace kctl {
using namespace kcards;

void RequireCards(const CardCore &core, const CardEnumeration &found)
{
    if (found.legacyDriverAbsent)
        throw CardError(QStringLiteral("no cards: the legacy kernel driver (ZANTONT.SYS) is not installed"));
    if (core.Cards().empty())
        throw CardError(QStringLiteral("no cards: the driver reports none"));
}

void EnumerateCards(CardCore &core)
{
    RequireCards(core, core.Enumerate());
}

void EnumerateCards(CardCore &core, std::int32_t card)
{
    EnumerateCards(core);
    if (!core.IsCard(card))
        throw CardError(QStringLiteral("there is no card %1: the driver reports %2 card(s), 0 to %3")
                            .arg(card)
                            .arg(core.Cards().size())
                            .arg(core.Cards().size() - 1));
}

}  // namespace kctl
