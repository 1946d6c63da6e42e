// The card texts: what a card's log starts with, the card list's entries, and
// the log view's text without cards.
#pragma once

#include <QString>

#include <cstdint>

namespace kcards {

QString COSOpeningText();
QString GenericOpeningText();

// "name[BASE]", or with the "Error getting data: " prefix when the query
// failed; a replayed card's name is marked "name (replayed)", as our
// simulator names its own cards "name (simulated)".
QString CardEntryText(const QString &name, std::uint32_t base, bool queryOk, bool replayed);

// The log view's text when the driver reports no cards.
QString NoCardsText();

// Outside text (a card's name, a path) as a front end prints it to a
// terminal: controls escaped, as every program does (driver/keldax_text.h).
QString PrintableText(const QString &text);

}  // namespace kcards
