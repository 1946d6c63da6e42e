// The window's handlers: each reads its controls, calls the card core and
// shows what comes back.
#include "ui/main_form.h"

#include "cards/card_core.h"
#include "cards/hex.h"
#include "cards/card_texts.h"
#include "cards/driver_lines.h"
#include "cards/register_access.h"
#include "ui/cos_data_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kui {
using namespace kcards;

void TMainForm::FormCreate()
{
    CardCombo->clear();
    comboBitIndex->setCurrentIndex(23);

    const CardEnumeration found = core_.Enumerate();
    const QStringList said = driverLines_->TakeNew();
    if (core_.Cards().empty()) {
        IRQGroup->hide();
        if (found.legacyDriverAbsent)
            QMessageBox::warning(this, QStringLiteral("Warning"),
                                 QStringLiteral("ZANTONT.SYS not detected. Please copy ZANTONT.SYS into "
                                                "[NT]/system32/drivers and re-run this sample."),
                                 QMessageBox::Ok | QMessageBox::Cancel);
        for (QGroupBox *container : ControlPanel->findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly))
            for (QWidget *control : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                control->setEnabled(false);
        LogMemo->setPlainText(NoCardsText());
        if (!said.isEmpty()) {
            // Why there are no cards, when the driver said: its user sees no standard error.
            QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), said.join(u'\n'),
                            QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        }
        return;
    }
    LogDriverLines(said);  // before the card list refreshes a card: no refresh of its own
    for (const TCardData &card : core_.Cards())
        CardCombo->addItem(card.Entry);
    CardCombo->setCurrentIndex(0);
    CardComboChange();
}

void TMainForm::LogDriverLines(const QStringList &lines)
{
    for (const QString &line : lines)
        for (std::size_t card = 0; card < core_.Cards().size(); ++card)
            LogToCard(std::int32_t(card), line);
}

void TMainForm::LogToCard(std::int32_t card, const QString &text)
{
    core_.LogToCard(card, text);  // the view follows through LineLogged
}

std::int32_t TMainForm::TakeCurrentCard()
{
    CurrentCard = CardCombo->currentIndex();
    core_.MoveMonitor(CurrentCard);  // the monitor reads the current card
    return CurrentCard;
}

void TMainForm::CardComboChange()
{
    const std::int32_t card = TakeCurrentCard();
    const std::optional<CardView> view = core_.View(card);
    if (!view)
        return;
    ShowLogOf(card);
    GenIRQLabel->setText(view->irqCountText);
    if (!view->hasCOS) {
        IRQGroup->hide();
        return;
    }
    ShowCOSData(COSDataLabel, view->cosDataText, COSDataLine, AbortButton->y());
    IRQGroup->show();
    core_.SelectForView(card);
}

// Not run at start: the initial offset 0 suits all six buttons.
void TMainForm::OffsetEditChange()
{
    const std::optional<std::uint32_t> offset = TryParseHex(OffsetEdit->text());
    const auto fits = [&offset](const RegisterWidth &width) { return offset && OffsetFitsWidth(*offset, width); };
    Read8Button->setEnabled(fits(Register8));
    Write8Button->setEnabled(fits(Register8));
    Read16Button->setEnabled(fits(Register16));
    Write16Button->setEnabled(fits(Register16));
    Read32Button->setEnabled(fits(Register32));
    Write32Button->setEnabled(fits(Register32));
}

// A text that does not convert throws HexConversionError before the driver
// is called; the data box then keeps what was typed.
void TMainForm::ReadRegister(const RegisterWidth &width)
{
    const std::int32_t card = TakeCurrentCard();
    const std::uint32_t offset = ParseHex(OffsetEdit->text());
    DataEdit->setText(RegisterText(core_.ReadRegister(card, width, offset), width));
}

void TMainForm::WriteRegister(const RegisterWidth &width)
{
    const std::int32_t card = TakeCurrentCard();
    const std::uint32_t offset = ParseHex(OffsetEdit->text());
    const std::uint32_t data = ParseHex(DataEdit->text());
    DataEdit->setText(RegisterText(core_.WriteRegister(card, width, offset, data), width));
}

void TMainForm::Read8ButtonClick() { ReadRegister(Register8); }
void TMainForm::Read16ButtonClick() { ReadRegister(Register16); }
void TMainForm::Read32ButtonClick() { ReadRegister(Register32); }
void TMainForm::Write8ButtonClick() { WriteRegister(Register8); }
void TMainForm::Write16ButtonClick() { WriteRegister(Register16); }
void TMainForm::Write32ButtonClick() { WriteRegister(Register32); }

void TMainForm::IRQButtonClick()
{
    core_.DetectIRQs(TakeCurrentCard());
}

void TMainForm::AbortButtonClick()
{
    core_.AbortIRQDetection(TakeCurrentCard());
}

// The card is the current one as the last handler left it; the card list is
// not read again.
void TMainForm::PulseTrainAndMonitorClick()
{
    core_.StartPulseTrain(CurrentCard, comboBitIndex->currentIndex(), [this] { return cbAutoOutMode->isChecked(); });
}

void TMainForm::stopregreadtimerbuttonClick()
{
    core_.StopMonitor(CurrentCard);
}

}  // namespace kui
