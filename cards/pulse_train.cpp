#include "cards/pulse_train.h"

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

PulseTrain::PulseTrain(Host host, QObject *parent)
    : QObject(parent), host_(std::move(host)), timer_regread(new PreciseTimer(this))
{
    timer_regread->setObjectName(QStringLiteral("timer_regread"));
    timer_regread->setInterval(1);
    connect(timer_regread, &PreciseTimer::timeout, this, &PulseTrain::timer_regreadTimer);
}

bool PulseTrain::Monitoring() const
{
    return timer_regread->isActive();
}

std::uint32_t PulseTrain::ReadStatus(std::int32_t card)
{
    const auto status = std::uint32_t(RelInPortL(card, RegGoDone));
    emit StatusRead(card, status, EventClock::now());
    return status;
}

void PulseTrain::Start(std::int32_t card, int bit, const std::function<bool()> &autoOutMode)
{
    const auto log = [this, card](const QString &text) { host_.log(card, text); };

    log(QStringLiteral("Resetting via write to $FC"));
    RelOutPortB(card, RegReset, ResetCommand);
    log(QStringLiteral("Setting all ports as output by writing $80 to +3"));
    RelOutPortB(card, COSGroupControl(0), AllPortsOutput);
    log(QStringLiteral("enabling global IRQs by writing $FF at $28"));
    RelOutPortB(card, RegIRQGlobalEnable, AllIRQSources);
    log(QStringLiteral("Clearing global IRQs by writing $FF at $29"));
    RelOutPortB(card, RegIRQGlobalClear, AllIRQSources);
    if (autoOutMode()) {
        log(QStringLiteral("Turning on Auto Out Mode by writing $01 at $2D"));
        RelOutPortB(card, RegAutoOut, AutoOutOn);
    } else {
        log(QStringLiteral("Turning off Auto Out Mode by writing $00 at $2D"));
        RelOutPortB(card, RegAutoOut, AutoOutOff);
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
    RelOutPortB(card, bank + BankPulseCount, TestPulseCount);
    log(QStringLiteral("configuring Pulse Inactive duration by writing 16-bits to regbank+$20"));
    RelOutPort(card, bank + BankInactiveTime, TestInactiveTime);
    log(QStringLiteral("configuring Pulse Active duration by writing 16-bits to regbank+$24"));
    RelOutPort(card, bank + BankActiveTime, TestActiveTime);

    // The mode is asked for again, not taken from the mode write: in auto-out
    // mode the active-duration write above has already started the train.
    if (autoOutMode()) {
        lastStatus_ = ReadStatus(card);
        log(QStringLiteral("pulses should be running."));
    } else {
        log(QStringLiteral("writing GO bit at $50"));
        RelOutPortL(card, RegGoDone, std::int32_t(GoMask(bit)));
        lastStatus_ = ReadStatus(card);
    }
    log(StatusReadText(lastStatus_));

    timer_regread->start();
}

// Every millisecond while the monitor runs: one register read, and a log
// line only when the status changed. Reads the card current now, so the
// monitor follows the selection.
void PulseTrain::timer_regreadTimer()
{
    const std::optional<std::int32_t> card = host_.currentCard();
    if (!card)
        return;
    const std::uint32_t status = ReadStatus(*card);
    if (status != lastStatus_) {
        host_.log(*card, StatusReadText(status));
        lastStatus_ = status;
    }
    if (lastStatus_ == 0)
        Stop();  // as a click on STOP would
}

void PulseTrain::Stop()
{
    timer_regread->stop();
    const std::optional<std::int32_t> card = host_.currentCard();
    if (card) {
        host_.log(*card, QStringLiteral("  stopped reading $50"));
        lastStatus_ = ReadStatus(*card);
        host_.log(*card, QStringLiteral("  last read $") + FormatHex(lastStatus_, 8)
                             + QStringLiteral(" from GO/DONE status"));
    }
    emit MonitorStopped(card.value_or(-1));
}
