/*
 * Loads a set of start-up answers into the scripted driver and compares the window built on them
 * with what those answers must lead to. Apply has to run before the window is created, because its
 * reset starts the driver's call counts that the checks read; StartupFault comes next and
 * CloseFault last, as it closes the window. The expected entries and records are worked out from
 * the script, not taken from the form. A check returns the first fault it meets as text.
 */
#include "tests/scripted_driver/startup_script.h"

#include "cards/card_count.h"
#include "driver/cos_cards.h"
#include "tests/scripted_driver/scripted_driver.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cstring>

using namespace kcards;
using namespace kui;

namespace {

constexpr std::int32_t NameCapacity = 256;

// The card record and list entry the program must build from one answer,
// worked out here from the buffer the driver leaves behind.
struct ExpectedCard {
    QString entry;
    TCardData record;
};

ExpectedCard Expect(const StartupScript &script, std::int32_t card)
{
    // Past the scripted cards the query fails and writes nothing, so the entry expected is "Error
    // getting data: [000]".
    CardAnswer answer;
    answer.result = 0;
    answer.nameSize = NameCapacity;  // an unscripted query leaves it as passed
    if (std::size_t(card) < script.cards.size())
        answer = script.cards[std::size_t(card)];

    char buffer[NameCapacity] = {};
    std::memcpy(buffer, answer.name.data(), std::min<std::size_t>(NameCapacity, answer.name.size()));
    std::int32_t length = 0;
    // The reported size counts an ending NUL: 10 gives up to 9 characters, 1000 is cut to 255, and
    // 1 or less, negative too, gives none.
    if (answer.nameSize > 1)
        length = answer.nameSize - 1 > NameCapacity - 1 ? NameCapacity - 1 : answer.nameSize - 1;
    QString name;
    // The uchar cast keeps a byte above 0x7F from turning negative: 0xE9 becomes U+00E9.
    for (std::int32_t i = 0; i < length && buffer[i] != '\0'; ++i)
        name += QChar(uchar(buffer[i]));

    ExpectedCard expected;
    // At least three hex digits: 0x40 gives [040], and -1 gives [FFFFFFFF].
    const QString place = QString::asprintf("[%03X]", unsigned(std::uint32_t(answer.base)));
    // A failed query still lists the name and base it wrote, while the record keeps its defaults.
    if (answer.result == 0) {
        expected.entry = QStringLiteral("Error getting data: ") + name + place;
        return expected;
    }
    expected.entry = name + place;
    TCardData &record = expected.record;
    record.Base = std::uint32_t(answer.base);
    record.COSGroups = keldax::COSGroupsOf(answer.deviceId);
    record.COSData.resize(std::size_t(record.COSGroups));
    record.Log = record.COSGroups != 0 ? logged::cosOpening : logged::genericOpening;
    return expected;
}

// The view's plain text parts its lines with \n alone, so a log's \r\n must be reduced before the
// two are compared.
QString Display(QString log)
{
    return log.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString NoCardsFault(const TMainForm &form, const StartupScript &script,
                     const std::vector<MessageBoxCatcher::Shown> &boxes)
{
    if (!form.Core().Cards().empty() || form.CardCombo->count() != 0)
        return QStringLiteral("cards listed without cards");
    // isHidden rather than isVisible, which would also be false while the window itself is not
    // shown.
    if (!form.IRQGroup->isHidden())
        return QStringLiteral("IRQ group shown without cards");
    if (form.LogMemo->toPlainText() != logged::noCards)
        return QStringLiteral("log view lacks the no-cards text");
    // The low 16 bits decide, so 0x1234AA55 counts as well.
    const bool legacyAbsent = (script.portAnswer & 0xFFFF) == 0xAA55;
    // Also makes sure that boxes[0] exists for the check of its text below.
    if (boxes.size() != (legacyAbsent ? 1u : 0u))
        return QStringLiteral("%1 message boxes").arg(boxes.size());
    if (legacyAbsent
        && (boxes[0].title != u"Warning"
            || boxes[0].text != u"ZANTONT.SYS not detected. Please copy ZANTONT.SYS into [NT]/system32/drivers "
                                "and re-run this sample."))
        return QStringLiteral("wrong legacy-driver box: ") + boxes[0].text;
    for (const QGroupBox *group : {form.IRQGroup, form.RegisterGroup})
        for (const QWidget *control : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (control->isEnabled())
                return control->objectName() + QStringLiteral(" enabled without cards");
    if (!form.PulseTrainAndMonitor->isEnabled() || !form.stopregreadtimerbutton->isEnabled())
        return QStringLiteral("START or STOP disabled");
    return {};
}

}  // namespace

void Apply(const StartupScript &script)
{
    // The reset comes first, as it would wipe the answers set after it.
    KScriptReset();
    KScriptSetCardCount(script.count);
    KScriptSetPortAnswer(script.portAnswer);
    for (std::size_t card = 0; card < script.cards.size(); ++card) {
        const CardAnswer &answer = script.cards[card];
        KScriptSetCardInfo(std::int32_t(card), answer.result, answer.deviceId, answer.base, answer.nameSize,
                           answer.name.data(), std::int32_t(answer.name.size()));
    }
}

QString StartupFault(const TMainForm &form, const StartupScript &script,
                     const std::vector<MessageBoxCatcher::Shown> &boxes)
{
    if (KScriptStrayCalls() != 0)
        return QStringLiteral("a driver call named a card the driver does not have");
    const std::int32_t count = UsableCardCount(script.count);
    if (count == 0)
        return NoCardsFault(form, script, boxes);

    if (!boxes.empty())
        return QStringLiteral("message box with cards: ") + boxes[0].text;
    // Both lengths are checked before the loop below indexes by card; as count is not 0 here, card
    // 0 exists too.
    if (form.Core().Cards().size() != std::size_t(count) || form.CardCombo->count() != count)
        return QStringLiteral("%1 records and %2 entries for %3 cards")
            .arg(form.Core().Cards().size())
            .arg(form.CardCombo->count())
            .arg(count);
    if (KScriptCallCount("QueryCardInfo") != count)
        return QStringLiteral("%1 queries for %2 cards").arg(KScriptCallCount("QueryCardInfo")).arg(count);
    for (std::int32_t card = 0; card < count; ++card) {
        const ExpectedCard expected = Expect(script, card);
        const TCardData &record = form.Core().Cards()[std::size_t(card)];
        if (form.CardCombo->itemText(card) != expected.entry)
            return QStringLiteral("card %1 listed as \"%2\", not \"%3\"")
                .arg(card)
                .arg(form.CardCombo->itemText(card), expected.entry);
        if (record.Base != expected.record.Base || record.COSGroups != expected.record.COSGroups
            || record.IRQCount != 0 || record.COSData != expected.record.COSData
            || record.Log != expected.record.Log)
            return QStringLiteral("card %1's record differs").arg(card);
    }

    const TCardData &first = form.Core().Cards()[0];
    if (form.CardCombo->currentIndex() != 0 || form.CurrentCard != 0)
        return QStringLiteral("card 0 not selected");
    if (form.LogMemo->toPlainText() != Display(first.Log))
        return QStringLiteral("log view does not show card 0's log");
    if (!form.GenIRQLabel->text().isEmpty())
        return QStringLiteral("interrupt count shown at start");
    if (form.IRQGroup->isHidden() != (first.COSGroups == 0))
        return QStringLiteral("IRQ group visibility does not follow card 0's COS support");
    // One port write is expected when card 0 has COS groups, else none; the other cards do not
    // matter.
    if (KScriptCallCount("OutPortB") != (first.COSGroups != 0 ? 1 : 0))
        return QStringLiteral("%1 port writes at start").arg(KScriptCallCount("OutPortB"));
    return {};
}

QString CloseFault(TMainForm &form, const StartupScript &script)
{
    // Counts run since the reset, so aborts made before the close are taken off: 5 after it and 2
    // before it leave 3.
    const std::int32_t abortsBefore = KScriptCallCount("AbortRequest");
    form.close();
    if (KScriptStrayCalls() != 0)
        return QStringLiteral("the close named a card the driver does not have");
    const std::int32_t aborts = KScriptCallCount("AbortRequest") - abortsBefore;
    // As many aborts as usable cards, whether or not a wait was pending, since the driver counts
    // the call before it looks for one.
    if (aborts != UsableCardCount(script.count))
        return QStringLiteral("%1 aborts at close").arg(aborts);
    return {};
}
