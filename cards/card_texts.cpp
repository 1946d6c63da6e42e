/*
 * Builds the strings a card adds to its log and the card list, plus the one shown when there are
 * no cards. Start-up picks an opening text by whether the card has COS groups, and makes a list
 * entry even for a card whose query failed.
 */
#include "cards/card_texts.h"

#include "cards/hex.h"
#include "driver/keldax_text.h"

namespace kcards {

namespace {
// Built during static initialization, so the opening texts must not be called from another file's
// static initializer.
const QString crlf2 = QStringLiteral("\r\n\r\n");
}

QString COSOpeningText()
{
    return QStringLiteral("KELDAX provides generic IRQ-handling functions for all cards and special "
                          "IRQ-handling functions for COS cards like this one.")
           + crlf2
           + QStringLiteral("Click \"Detect Generic IRQs\" to handle IRQs generically for the card selected "
                            "above, or \"Detect COS IRQs\" to handle IRQs for the card selected above by "
                            "updating COS data.")
           + crlf2;
}

QString GenericOpeningText()
{
    return QStringLiteral("KELDAX provides generic IRQ-handling functions for all cards.") + crlf2
           + QStringLiteral("Click \"Detect Generic IRQs\" to handle IRQs for the card selected above.") + crlf2;
}

QString CardEntryText(const QString &name, std::uint32_t base, bool queryOk, bool replayed)
{
    const QString marked = replayed ? name + QStringLiteral(" (replayed)") : name;
    // Three digits are a minimum, not a cut: base 0x40 gives "name[040]", 0xE000 gives
    // "name[E000]".
    const QString entry = marked + u'[' + FormatHex(base, 3) + u']';
    return queryOk ? entry : QStringLiteral("Error getting data: ") + entry;
}

QString PrintableText(const QString &text)
{
    return QString::fromStdString(keldax::PrintableText(text.toStdString()));
}

QString NoCardsText()
{
    return QStringLiteral("No cards found. The cards may not be installed, or they may be installed "
                          "using a driver other than KELDAX.sys.");
}

}  // namespace kcards
