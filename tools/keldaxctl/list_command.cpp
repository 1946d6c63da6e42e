// keldaxctl list: the cards as the window's card list shows them, with
// their base address, device identifier and COS groups.
#include "card_selection.h"
#include "cards/hex.h"
#include "command_error.h"
#include "command_line.h"
#include "commands.h"
#include "irq/irq_workers.h"
#include "output.h"

#include <algorithm>

namespace {

QJsonObject CardJson(qsizetype index, const QString &entry, std::int32_t deviceId, const TCardData &card)
{
    return QJsonObject{
        {QStringLiteral("card"), index},
        {QStringLiteral("entry"), entry},
        {QStringLiteral("base"), FormatHex(card.Base, 3)},
        {QStringLiteral("deviceId"), FormatHex(std::uint32_t(deviceId), 4)},
        {QStringLiteral("cosGroups"), card.COSGroups},
    };
}

QString CardLine(qsizetype index, const QString &entry, int entryWidth, std::int32_t deviceId, const TCardData &card)
{
    return QStringLiteral("%1  %2  base %3  device %4  COS groups %5")
        .arg(index)
        .arg(entry, -entryWidth)
        .arg(FormatHex(card.Base, 3))
        .arg(FormatHex(std::uint32_t(deviceId), 4))
        .arg(card.COSGroups);
}

}  // namespace

int RunList(const QStringList &arguments)
{
    QCommandLineParser parser;
    DescribeSubcommand(parser, QStringLiteral("list"),
                       QStringLiteral("Lists the cards: number, card list entry (name[base]), base address, "
                                      "device identifier and COS groups (0: no COS inputs)."));
    const QCommandLineOption json = JsonOption();
    parser.addOption(json);
    if (!ParseSubcommand(parser, arguments, 0))
        return ExitSuccess;

    CardCore core(MakeIRQWorkers);
    const CardEnumeration found = EnumerateCards(core);
    const QStringList &entries = found.entries;
    // The table has one record per entry; the least count keeps all in bounds.
    const qsizetype count = std::min({entries.size(), qsizetype(core.Cards().size()), qsizetype(found.deviceIds.size())});
    if (parser.isSet(json)) {
        QJsonArray cards;
        for (qsizetype i = 0; i < count; ++i)
            cards.append(CardJson(i, entries[i], found.deviceIds[std::size_t(i)], core.Cards()[std::size_t(i)]));
        PrintJson(cards);
        return ExitSuccess;
    }
    const auto longest = std::max_element(entries.begin(), entries.end(),
                                          [](const QString &a, const QString &b) { return a.size() < b.size(); });
    for (qsizetype i = 0; i < count; ++i)
        PrintLine(CardLine(i, entries[i], int(longest->size()), found.deviceIds[std::size_t(i)],
                           core.Cards()[std::size_t(i)]));
    return ExitSuccess;
}
