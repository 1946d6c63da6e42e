// The pulse-train test (START), its 1 ms GO/DONE monitor and STOP.
#include "cards/bit_names.h"
#include "cards/hex.h"
#include "cards/precise_timer.h"
#include "driver/keldax.h"
#include "ui/main_form.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

constexpr std::int32_t goDoneRegister = 0x50;

QString StatusReadText(std::uint32_t status)
{
    return QStringLiteral("read $") + FormatHex(status, 8) + QStringLiteral(" from GO/DONE status");
}

}  // namespace

void TMainForm::PulseTrainAndMonitorClick()
{
    // Without cards these controls stay enabled, with no card to drive.
    if (!IsCard(CurrentCard))
        return;
    const std::int32_t card = CurrentCard;
    const auto log = [this, card](const QString &text) { LogToCard(card, text); };

    Cards[std::size_t(card)].IRQCount = 0;

    log(QStringLiteral("Resetting via write to $FC"));
    RelOutPortB(card, 0xFC, 0x01);
    log(QStringLiteral("Setting all ports as output by writing $80 to +3"));
    RelOutPortB(card, 0x03, 0x80);
    log(QStringLiteral("enabling global IRQs by writing $FF at $28"));
    RelOutPortB(card, 0x28, 0xFF);
    log(QStringLiteral("Clearing global IRQs by writing $FF at $29"));
    RelOutPortB(card, 0x29, 0xFF);
    if (cbAutoOutMode->isChecked()) {
        log(QStringLiteral("Turning on Auto Out Mode by writing $01 at $2D"));
        RelOutPortB(card, 0x2D, 0x01);
    } else {
        log(QStringLiteral("Turning off Auto Out Mode by writing $00 at $2D"));
        RelOutPortB(card, 0x2D, 0x00);
    }

    std::uint32_t enables = std::uint32_t(RelInPortL(card, 0x30));
    log(FormatHex(enables, 8) + QStringLiteral(" read from $30 [IRQ Enables]"));
    log(QStringLiteral("Writing $00000000 at $30"));
    RelOutPortL(card, 0x30, 0);
    enables = std::uint32_t(RelInPortL(card, 0x30));
    log(FormatHex(enables, 8) + QStringLiteral(" read from $30 [IRQ Enables]"));

    const std::uint32_t irqStatus = std::uint32_t(RelInPortL(card, 0x40));
    log(FormatHex(irqStatus, 8)
        + QStringLiteral(" read from $40  [IRQ status]. writing back to $40  [IRQ clears] ..."));
    RelOutPortL(card, 0x40, std::int32_t(irqStatus));
    const std::uint32_t done = std::uint32_t(RelInPortL(card, goDoneRegister));
    log(FormatHex(done, 8) + QStringLiteral(" read from $50 [DONE bits]"));

    const int bit = comboBitIndex->currentIndex();
    const std::int32_t bank = std::int32_t(BitBank(bit));
    log(QStringLiteral("configuring for bit ") + BitNames()[std::size_t(bit)] + QStringLiteral(" via $")
        + FormatHex(std::uint32_t(bank), 4));
    log(QStringLiteral("configuring Pulse Count to $45 by writing $45 to regbank+8"));
    RelOutPortB(card, bank + 0x08, 0x45);
    log(QStringLiteral("configuring Pulse Inactive duration by writing 16-bits to regbank+$20"));
    RelOutPort(card, bank + 0x20, 0x0800);
    log(QStringLiteral("configuring Pulse Active duration by writing 16-bits to regbank+$24"));
    RelOutPort(card, bank + 0x24, 0x0400);

    // The mode is read again, not taken from the mode write: in auto-out mode
    // the active-duration write above has already started the train.
    if (cbAutoOutMode->isChecked()) {
        LastStatus = std::uint32_t(RelInPortL(card, goDoneRegister));
        log(QStringLiteral("pulses should be running."));
    } else {
        log(QStringLiteral("writing GO bit at $50"));
        RelOutPortL(card, goDoneRegister, std::int32_t(BitGoMask(bit)));
        LastStatus = std::uint32_t(RelInPortL(card, goDoneRegister));
    }
    log(StatusReadText(LastStatus));

    timer_regread->start();
}

// Runs every millisecond while the monitor is on: one register read, and a
// log line only when the status changed.
void TMainForm::timer_regreadTimer()
{
    if (!IsCard(CurrentCard))
        return;
    const std::uint32_t status = std::uint32_t(RelInPortL(CurrentCard, goDoneRegister));
    if (status != LastStatus) {
        LogToCard(CurrentCard, StatusReadText(status));
        LastStatus = status;
    }
    if (LastStatus == 0)
        stopregreadtimerbuttonClick();
}

void TMainForm::stopregreadtimerbuttonClick()
{
    timer_regread->stop();
    if (!IsCard(CurrentCard))
        return;
    LogToCard(CurrentCard, QStringLiteral("  stopped reading $50"));
    LastStatus = std::uint32_t(RelInPortL(CurrentCard, goDoneRegister));
    LogToCard(CurrentCard, QStringLiteral("  last read $") + FormatHex(LastStatus, 8)
                               + QStringLiteral(" from GO/DONE status"));
}
