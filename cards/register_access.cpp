#include "cards/register_access.h"

#include "cards/hex.h"
#include "driver/keldax.h"
#include "ui/main_form.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

const RegisterWidth Register8{&RelInPortB, &RelOutPortB, 2, 0xFFFFu, 0xFFu};
const RegisterWidth Register16{&RelInPort, &RelOutPort, 4, 0xFFFFu, 0xFFFFu};
const RegisterWidth Register32{&RelInPortL, &RelOutPortL, 8, 0xFFFFFFFFu, 0xFFFFFFFFu};

void ReadRegister(TMainForm &form, const RegisterWidth &width)
{
    form.CurrentCard = form.CardCombo->currentIndex();
    const std::uint32_t offset = ParseHex(form.OffsetEdit->text());
    const auto value = std::uint32_t(width.read(form.CurrentCard, std::int32_t(offset)));
    form.DataEdit->setText(FormatHex(value & width.shownBits, width.digits));
}

void WriteRegister(TMainForm &form, const RegisterWidth &width)
{
    form.CurrentCard = form.CardCombo->currentIndex();
    const std::uint32_t offset = ParseHex(form.OffsetEdit->text());
    const std::uint32_t data = ParseHex(form.DataEdit->text()) & width.writtenBits;
    form.DataEdit->setText(FormatHex(data, width.digits));
    width.write(form.CurrentCard, std::int32_t(offset), std::int32_t(data));
}

// Not run at start: the initial offset 0 suits all six buttons.
void TMainForm::OffsetEditChange()
{
    const std::optional<std::uint32_t> offset = TryParseHex(OffsetEdit->text());
    const bool ok = offset.has_value();
    Read8Button->setEnabled(ok);
    Write8Button->setEnabled(ok);
    Read16Button->setEnabled(ok && *offset % 2 == 0);
    Write16Button->setEnabled(ok && *offset % 2 == 0);
    Read32Button->setEnabled(ok && *offset % 4 == 0);
    Write32Button->setEnabled(ok && *offset % 4 == 0);
}

void TMainForm::Read8ButtonClick() { ReadRegister(*this, Register8); }
void TMainForm::Read16ButtonClick() { ReadRegister(*this, Register16); }
void TMainForm::Read32ButtonClick() { ReadRegister(*this, Register32); }
void TMainForm::Write8ButtonClick() { WriteRegister(*this, Register8); }
void TMainForm::Write16ButtonClick() { WriteRegister(*this, Register16); }
void TMainForm::Write32ButtonClick() { WriteRegister(*this, Register32); }
