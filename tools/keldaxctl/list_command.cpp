// keldaxctl list: the cards as the window's card list shows them, with
// their base address and COS groups.
#include "card_selection.h"
#include "cards/hex.h"
#include "command_error.h"
#include "command_line.h"
#include "commands.h"
#include "irq/irq_workers.h"
#include "output.h"

#include <algorithm>

namespace {

QJsonObject CardJson(qsizetype index, const QString &entry, const TCardData &card)
{
    return QJsonObject{
        {QStringLiteral("card"), index},
        {QStringLiteral("entry"), entry},
        {QStringLiteral("base"), FormatHex(card.Base, 3)},
        {QStringLiteral("cosGroups"), card.COSGroups},
    };
}

QString CardLine(qsizetype index, const QString &entry, int entryWidth, const TCardData &card)
{
    return QStringLiteral("%1  %2  base %3  COS groups %4")
        .arg(index)
        .arg(entry, -entryWidth)
        .arg(FormatHex(card.Base, 3))
        .arg(card.COSGroups);
}

}  // namespace

int RunList(const QStringList &arguments)
{
    QCommandLineParser parser;
    DescribeSubcommand(parser, QStringLiteral("list"),
                       QStringLiteral("Lists the cards: number, card list entry (name[base]), base address "
                                      "and COS groups (0: no COS inputs)."));
    const QCommandLineOption json = JsonOption();
    parser.addOption(json);
    if (!ParseSubcommand(parser, arguments, 0))
        return ExitSuccess;

    CardCore core(MakeIRQWorkers);
    const QStringList entries = EnumerateCards(core).entries;
    // The table has one record per entry; the lesser count keeps both in bounds.
    const qsizetype count = std::min(entries.size(), qsizetype(core.Cards().size()));
    if (parser.isSet(json)) {
        QJsonArray cards;
        for (qsizetype i = 0; i < count; ++i)
            cards.append(CardJson(i, entries[i], core.Cards()[std::size_t(i)]));
        PrintJson(cards);
        return ExitSuccess;
    }
    const auto longest = std::max_element(entries.begin(), entries.end(),
                                          [](const QString &a, const QString &b) { return a.size() < b.size(); });
    for (qsizetype i = 0; i < count; ++i)
        PrintLine(CardLine(i, entries[i], int(longest->size()), core.Cards()[std::size_t(i)]));
    return ExitSuccess;
}
