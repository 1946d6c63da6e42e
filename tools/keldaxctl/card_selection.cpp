#include "tools/keldaxctl/card_selection.h"

#include "cards/card_texts.h"
#include "tools/keldaxctl/command_error.h"

#include <algorithm>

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
    const CardEnumeration found = core.Enumerate();
    RequireCards(core, found);
    if (!core.IsCard(card))
        throw CardError(QStringLiteral("there is no card %1: the driver reports %2 card(s), 0 to %3")
                            .arg(card)
                            .arg(core.Cards().size())
                            .arg(core.Cards().size() - 1));
    const std::vector<std::int32_t> &unqueried = found.unqueried;
    if (std::find(unqueried.begin(), unqueried.end(), card) != unqueried.end())
        throw CardError(QStringLiteral("the driver gave no information on card %1: its query failed").arg(card));
}

QString CardText(const CardCore &core, std::int32_t card)
{
    return QStringLiteral("card %1 %2").arg(card).arg(PrintableText(core.Cards()[std::size_t(card)].Entry));
}

}  // namespace kctl
