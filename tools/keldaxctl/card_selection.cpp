#include "tools/keldaxctl/card_selection.h"

#include "cards/card_texts.h"
#include "tools/keldaxctl/command_error.h"

#include <QRegularExpression>

#include <algorithm>

namespace kctl {
using namespace kcards;

namespace {

// A name's label (what comes before " (") and its words, split at blanks,
// commas and parentheses: "104-dio-48e (gpiochip2, 48 lines)" is named by
// "104-dio-48e" and "gpiochip2".
bool NameHas(const QString &name, const QString &word)
{
    static const QRegularExpression separators(QStringLiteral("[\\s(),]+"));
    return name.section(QStringLiteral(" ("), 0, 0) == word ||
           name.split(separators, Qt::SkipEmptyParts).contains(word);
}

std::int32_t CardNamed(const CardCore &core, const QString &name)
{
    std::vector<std::int32_t> named;
    for (std::size_t i = 0; i < core.Cards().size(); ++i)
        if (NameHas(core.Cards()[i].Name, name))
            named.push_back(std::int32_t(i));
    // A usage error is escaped as a whole where it is said, the driver's
    // names in it too.
    if (named.empty())
        throw UsageError(QStringLiteral("'%1' is not a card number; see keldaxctl list").arg(name));
    if (named.size() > 1) {
        QStringList cards;
        for (const std::int32_t card : named)
            cards.append(QStringLiteral("card %1 %2").arg(card).arg(core.Cards()[std::size_t(card)].Entry));
        throw UsageError(QStringLiteral("'%1' names %2 cards, %3: give its number")
                             .arg(name)
                             .arg(named.size())
                             .arg(cards.join(QStringLiteral(", "))));
    }
    return named.front();
}

}  // namespace

void RequireCards(const CardCore &core, const CardEnumeration &found)
{
    // Tested before the empty table, whose general message would hide this cause.
    if (found.legacyDriverAbsent)
        throw CardError(QStringLiteral("no cards: the legacy kernel driver (ZANTONT.SYS) is not installed"));
    if (core.Cards().empty())
        throw CardError(QStringLiteral("no cards: the driver reports none"));
}

void EnumerateCards(CardCore &core)
{
    RequireCards(core, core.Enumerate());
}

std::int32_t EnumerateCards(CardCore &core, const CardArgument &argument)
{
    const CardEnumeration found = core.Enumerate();
    // A name that is no card's is a usage error even without cards, as a
    // mistyped number always was.
    const std::int32_t card = argument.number ? *argument.number : CardNamed(core, argument.text);
    RequireCards(core, found);
    if (!core.IsCard(card))
        throw CardError(QStringLiteral("there is no card %1: the driver reports %2 card(s), 0 to %3")
                            .arg(card)
                            .arg(core.Cards().size())
                            .arg(core.Cards().size() - 1));
    const std::vector<std::int32_t> &unqueried = found.unqueried;
    if (std::find(unqueried.begin(), unqueried.end(), card) != unqueried.end())
        throw CardError(QStringLiteral("the driver gave no information on card %1: its query failed").arg(card));
    return card;
}

QString CardText(const CardCore &core, std::int32_t card)
{
    return QStringLiteral("card %1 %2").arg(card).arg(PrintableText(core.Cards()[std::size_t(card)].Entry));
}

}  // namespace kctl
