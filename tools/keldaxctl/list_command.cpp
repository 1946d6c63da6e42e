// keldaxctl list: the cards as the window's card list shows them, with
// their base address, device identifier and COS groups, and whether the
// driver that reported them is our simulator, and replays a recording.
#include "cards/card_texts.h"
#include "cards/hex.h"
#include "tools/keldaxctl/card_selection.h"
#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/command_line.h"
#include "tools/keldaxctl/commands.h"
#include "tools/keldaxctl/driver_library.h"
#include "tools/keldaxctl/output.h"

#include <algorithm>

namespace kctl {
using namespace kcards;

namespace {

QJsonObject CardJSON(qsizetype index, const TCardData &card, const DriverInfo &driver)
{
    return QJsonObject{
        {QStringLiteral("card"), index},
        {QStringLiteral("entry"), card.Entry},
        {QStringLiteral("base"), qint64(card.Base)},
        {QStringLiteral("deviceId"), qint64(card.DeviceId)},
        {QStringLiteral("cosGroups"), card.COSGroups},
        {QStringLiteral("driver"), driver.path},
        {QStringLiteral("simulated"), driver.simulated},
        {QStringLiteral("replayed"), driver.replayed},
    };
}

QString CardLine(qsizetype index, int numberWidth, int entryWidth, const TCardData &card, const DriverInfo &driver)
{
    return QStringLiteral("%1  %2  base %3  device %4  COS groups %5%6")
        .arg(index, -numberWidth)
        .arg(PrintableText(card.Entry), -entryWidth)
        .arg(FormatHex(card.Base, 3))
        .arg(FormatHex(std::uint32_t(card.DeviceId), 4))
        .arg(card.COSGroups)
        .arg(driver.replayed    ? QStringLiteral("  replayed")
             : driver.simulated ? QStringLiteral("  simulated")
                                : QString());
}

// A card the driver could not describe is listed, and the list is not a
// success: its base, device and COS groups are unknown.
int ListEnd(const CardEnumeration &found)
{
    if (found.unqueried.empty())
        return ExitSuccess;
    QStringList cards;
    for (const std::int32_t card : found.unqueried)
        cards.append(QString::number(card));
    throw CardError(
        QStringLiteral("the driver gave no information on card(s) %1").arg(cards.join(QStringLiteral(", "))));
}

}  // namespace

int RunList(const QStringList &arguments)
{
    SubcommandLine line(QStringLiteral("list"),
                        QStringLiteral("Lists the cards: number, card list entry (name[base]), base address, "
                                       "device identifier, COS groups (0: no COS inputs), and \"simulated\" "
                                       "when the driver is our simulator (see keldaxctl driver), \"replayed\" "
                                       "when it replays a recording."));
    const QCommandLineOption json = JSONOption();
    line.AddOption(json);
    if (!line.Parse(arguments))
        return line.HelpStatus();

    CardCore core(RequireDriverLibrary(), {});
    const CardEnumeration found = core.Enumerate();
    const std::vector<TCardData> &cards = core.Cards();
    const DriverInfo driver = DescribeDriver(core.Driver());
    if (line.IsSet(json)) {
        QJsonArray array;  // empty without cards: still a document, before the error says why
        for (std::size_t i = 0; i < cards.size(); ++i)
            array.append(CardJSON(qsizetype(i), cards[i], driver));
        PrintJSON(array);
        RequireCards(core, found);
        return ListEnd(found);
    }
    RequireCards(core, found);
    const auto longest = std::max_element(cards.begin(), cards.end(), [](const TCardData &a, const TCardData &b) {
        return PrintableText(a.Entry).size() < PrintableText(b.Entry).size();
    });
    // Columns stay aligned from card 10 on: the numbers are padded to the widest.
    const int numberWidth = int(QString::number(cards.size() - 1).size());
    for (std::size_t i = 0; i < cards.size(); ++i)
        PrintLine(CardLine(qsizetype(i), numberWidth, int(PrintableText(longest->Entry).size()), cards[i], driver));
    return ListEnd(found);
}

}  // namespace kctl
