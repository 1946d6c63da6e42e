// The log view: the selected card's log, kept up to date cheaply.
#include "ui/main_form.h"

#include "cards/card_core.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace kui {
using namespace kcards;

// Shows the whole log with the caret at its end and the last line in view.
// A log only grows, so when the view already holds this card's log as we
// left it, appending the new tail gives the same picture as replacing it all,
// at a cost that does not grow with the log.
void TMainForm::ShowLogOf(std::int32_t card)
{
    const QString &log = core_.Cards()[std::size_t(card)].Log;
    const auto display = [](QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };

    settingLogView_ = true;
    if (card == shownCard_ && !logViewEdited_ && log.size() >= shownLength_) {
        if (log.size() > shownLength_) {
            // The program's lines are no edit of the user's: they must not
            // be undoable, nor pile up an undo history while a card stays
            // selected. Switching undo off and on again empties it.
            QTextDocument *document = LogMemo->document();
            document->setUndoRedoEnabled(false);
            QTextCursor end(document);
            end.movePosition(QTextCursor::End);
            end.insertText(display(log.mid(shownLength_)));
            document->setUndoRedoEnabled(true);
        }
    } else {
        LogMemo->setPlainText(display(log));
        shownCard_ = card;
        logViewEdited_ = false;
    }
    shownLength_ = log.size();
    LogMemo->moveCursor(QTextCursor::End);
    LogMemo->ensureCursorVisible();
    settingLogView_ = false;
}

}  // namespace kui
