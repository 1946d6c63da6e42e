// Per-card logs and the view of the selected card.
#include "cards/card_view.h"

#include "cards/hex.h"
#include "driver/keldax.h"
#include "ui/main_form.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

QString COSDataText(const TCOSData &data)
{
    QString text;
    text.reserve(qsizetype(data.size()) * 10);
    for (const TCOSGroup &group : data)
        text += QStringLiteral("  ") + FormatHex(group[0], 2) + u' ' + FormatHex(group[1], 2) + u' '
                + FormatHex(group[2], 2);
    return text;
}

QString IRQCountText(std::int32_t count)
{
    return count != 0 ? QString::number(count) + QStringLiteral(" IRQ(s) detected") : QString();
}

void TMainForm::LogToCard(std::int32_t card, const QString &text)
{
    if (!IsCard(card))
        return;  // without cards there is no log to write to
    Cards[std::size_t(card)].Log += text + QStringLiteral("\r\n");
    if (card == CardCombo->currentIndex())
        CardComboChange();
}

void TMainForm::CardComboChange()
{
    CurrentCard = CardCombo->currentIndex();
    if (!IsCard(CurrentCard))
        return;
    const TCardData &card = Cards[std::size_t(CurrentCard)];

    ShowLogOf(CurrentCard);
    GenIRQLabel->setText(IRQCountText(card.IRQCount));
    if (card.COSGroups == 0) {
        IRQGroup->hide();
        return;
    }
    COSDataLabel->setText(COSDataText(card.COSData));
    IRQGroup->show();
    OutPortB(std::int32_t(card.Base + 0x0B), 0);
}

// Shows the whole log with the caret at its end and the last line in view.
// A log only grows, so when the view already holds this card's log as we
// left it, appending the new tail gives the same picture as replacing it all,
// at a cost that does not grow with the log.
void TMainForm::ShowLogOf(std::int32_t card)
{
    const QString &log = Cards[std::size_t(card)].Log;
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
