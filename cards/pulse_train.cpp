// The pulse-train test (START), its 1 ms GO/DONE monitor and STOP.
#include "cards/card_core.h"

#include "cards/bit_names.h"
#include "cards/hex.h"
#include "cards/precise_timer.h"
#include "driver/keldax.h"
#include "driver/keldax_registers.h"

using namespace keldax;

namespace {

QString StatusReadText(std::uint32_t status)
{
    return QStringLiteral("read $") + FormatHex(status, 8) + QStringLiteral(" from GO/DONE status");
}

}  // namespace

void CardCore::StartPulseTrain(int bit, const std::function<bool()> &autoOutMode)
{
    // Without cards START stays enabled, with no card to drive.
    if (!IsCard(currentCard_) || bit < 0 || bit >= BitCount)
        return;
    const std::int32_t card = currentCard_;
    const auto log = [this, card](const QString &text) { LogToCard(card, text); };

    cards_[std::size_t(card)].IRQCount = 0;

    log(QStringLiteral("Resetting via write to $FC"));
    RelOutPortB(card, RegReset, ResetCommand);
    log(QStringLiteral("Setting all ports as output by writing $80 to +3"));
    RelOutPortB(card, COSGroupControl(0), AllPortsOutput);
    log(QStringLiteral("enabling global IRQs by writing $FF at $28"));
    RelOutPortB(card, RegIRQGlobalEnable, 0xFF);
    log(QStringLiteral("Clearing global IRQs by writing $FF at $29"));
    RelOutPortB(card, RegIRQGlobalClear, 0xFF);
    if (autoOutMode()) {
        log(QStringLiteral("Turning on Auto Out Mode by writing $01 at $2D"));
        RelOutPortB(card, RegAutoOut, 0x01);
    } else {
        log(QStringLiteral("Turning off Auto Out Mode by writing $00 at $2D"));
        RelOutPortB(card, RegAutoOut, 0x00);
    }

    std::uint32_t enables = std::uint32_t(RelInPortL(card, RegIRQEnables));
    log(FormatHex(enables, 8) + QStringLiteral(" read from $30 [IRQ Enables]"));
    log(QStringLiteral("Writing $00000000 at $30"));
    RelOutPortL(card, RegIRQEnables, 0);
    enables = std::uint32_t(RelInPortL(card, RegIRQEnables));
    log(FormatHex(enables, 8) + QStringLiteral(" read from $30 [IRQ Enables]"));

    const std::uint32_t irqStatus = std::uint32_t(RelInPortL(card, RegIRQStatus));
    log(FormatHex(irqStatus, 8)
        + QStringLiteral(" read from $40  [IRQ status]. writing back to $40  [IRQ clears] ..."));
    RelOutPortL(card, RegIRQStatus, std::int32_t(irqStatus));
    const std::uint32_t done = std::uint32_t(RelInPortL(card, RegGoDone));
    log(FormatHex(done, 8) + QStringLiteral(" read from $50 [DONE bits]"));

    const std::int32_t bank = PulseBank(bit);
    log(QStringLiteral("configuring for bit ") + BitNames()[std::size_t(bit)] + QStringLiteral(" via $")
        + FormatHex(std::uint32_t(bank), 4));
    log(QStringLiteral("configuring Pulse Count to $45 by writing $45 to regbank+8"));
    RelOutPortB(card, bank + BankPulseCount, 0x45);
    log(QStringLiteral("configuring Pulse Inactive duration by writing 16-bits to regbank+$20"));
    RelOutPort(card, bank + BankInactiveTime, 0x0800);
    log(QStringLiteral("configuring Pulse Active duration by writing 16-bits to regbank+$24"));
    RelOutPort(card, bank + BankActiveTime, 0x0400);

    // The mode is asked for again, not taken from the mode write: in auto-out
    // mode the active-duration write above has already started the train.
    if (autoOutMode()) {
        lastStatus_ = std::uint32_t(RelInPortL(card, RegGoDone));
        log(QStringLiteral("pulses should be running."));
    } else {
        log(QStringLiteral("writing GO bit at $50"));
        RelOutPortL(card, RegGoDone, std::int32_t(GoMask(bit)));
        lastStatus_ = std::uint32_t(RelInPortL(card, RegGoDone));
    }
    log(StatusReadText(lastStatus_));

    monitorTimer_->start();
}

// Runs every millisecond while the monitor is on: one register read, and a
// log line only when the status changed. Reads the card current now, so the
// monitor follows the selection.
bool CardCore::MonitorTick()
{
    if (!IsCard(currentCard_))
        return false;
    const std::uint32_t status = std::uint32_t(RelInPortL(currentCard_, RegGoDone));
    if (status != lastStatus_) {
        LogToCard(currentCard_, StatusReadText(status));
        lastStatus_ = status;
    }
    return lastStatus_ == 0;
}

void CardCore::StopMonitor()
{
    monitorTimer_->stop();
    if (!IsCard(currentCard_))
        return;
    LogToCard(currentCard_, QStringLiteral("  stopped reading $50"));
    lastStatus_ = std::uint32_t(RelInPortL(currentCard_, RegGoDone));
    LogToCard(currentCard_, QStringLiteral("  last read $") + FormatHex(lastStatus_, 8)
                                + QStringLiteral(" from GO/DONE status"));
}
