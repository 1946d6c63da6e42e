/*
 * Drives one card through a fixed series of register accesses and words the lines that report it.
 * Each write is logged before it is made and each read after it, so the log shows how far a run
 * came. The sequence keeps no state of its own: logging, the output mode and the closing status
 * read come in through PulseTrainSteps. Reset comes first and the start of the train last, after
 * the bank for the bit is configured.
 */
#include "cards/pulse_train.h"

#include "cards/bit_names.h"
#include "cards/hex.h"
#include "driver/keldax_registers.h"

namespace kcards {

using namespace keldax;

QString StatusReadText(std::uint32_t status)
{
    // Padded to eight digits, so a status of 0x1A gives "read $0000001A from GO/DONE status".
    return QStringLiteral("read $") + FormatHex(status, 8) + QStringLiteral(" from GO/DONE status");
}

QString StoppedReadingText()
{
    return QStringLiteral("  stopped reading $50");
}

QString LastReadText(std::uint32_t status)
{
    return QStringLiteral("  last read $") + FormatHex(status, 8) + QStringLiteral(" from GO/DONE status");
}

// The bit must already be in range, as it indexes BitNames() unchecked; StartPulseTrain tests it
// first. All three steps must be set, since calling an empty std::function throws.
std::uint32_t RunPulseTrain(const Driver &driver, std::int32_t card, int bit, const PulseTrainSteps &steps)
{
    const auto &log = steps.log;

    log(QStringLiteral("Resetting via write to $FC"));
    driver.RelOutPortB(card, RegReset, ResetCommand);
    log(QStringLiteral("Setting all ports as output by writing $80 to +3"));
    driver.RelOutPortB(card, COSGroupControl(0), AllPortsOutput);
    log(QStringLiteral("enabling global IRQs by writing $FF at $28"));
    driver.RelOutPortB(card, RegIRQGlobalEnable, AllIRQSources);
    log(QStringLiteral("Clearing global IRQs by writing $FF at $29"));
    driver.RelOutPortB(card, RegIRQGlobalClear, AllIRQSources);
    if (steps.autoOutMode()) {
        log(QStringLiteral("Turning on Auto Out Mode by writing $01 at $2D"));
        driver.RelOutPortB(card, RegAutoOut, AutoOutOn);
    } else {
        log(QStringLiteral("Turning off Auto Out Mode by writing $00 at $2D"));
        driver.RelOutPortB(card, RegAutoOut, AutoOutOff);
    }

    // The cast keeps the bit pattern, so a value of -1 is logged as FFFFFFFF.
    std::uint32_t enables = std::uint32_t(driver.RelInPortL(card, RegIRQEnables));
    log(FormatHex(enables, 8) + QStringLiteral(" read from $30 [IRQ Enables]"));
    log(QStringLiteral("Writing $00000000 at $30"));
    driver.RelOutPortL(card, RegIRQEnables, 0);
    // Read back for the log alone; the sequence goes on whatever the value is.
    enables = std::uint32_t(driver.RelInPortL(card, RegIRQEnables));
    log(FormatHex(enables, 8) + QStringLiteral(" read from $30 [IRQ Enables]"));

    const std::uint32_t irqStatus = std::uint32_t(driver.RelInPortL(card, RegIRQStatus));
    log(FormatHex(irqStatus, 8)
        + QStringLiteral(" read from $40  [IRQ status]. writing back to $40  [IRQ clears] ..."));
    // The value just read goes back unchanged: after a read of 00000005, a bit that came up since
    // is written as 0.
    driver.RelOutPortL(card, RegIRQStatus, std::int32_t(irqStatus));
    const std::uint32_t done = std::uint32_t(driver.RelInPortL(card, RegGoDone));
    log(FormatHex(done, 8) + QStringLiteral(" read from $50 [DONE bits]"));

    const std::int32_t bank = PulseBank(bit);
    log(QStringLiteral("configuring for bit ") + BitNames()[std::size_t(bit)] + QStringLiteral(" via $")
        + FormatHex(std::uint32_t(bank), 4));
    log(QStringLiteral("configuring Pulse Count to $45 by writing $45 to regbank+8"));
    driver.RelOutPortB(card, bank + BankPulseCount, TestPulseCount);
    log(QStringLiteral("configuring Pulse Inactive duration by writing 16-bits to regbank+$20"));
    driver.RelOutPort(card, bank + BankInactiveTime, TestInactiveTime);
    // This write must stay the last of the bank's setup: in auto-out mode it starts the train, so
    // count and inactive time have to be in place.
    log(QStringLiteral("configuring Pulse Active duration by writing 16-bits to regbank+$24"));
    driver.RelOutPort(card, bank + BankActiveTime, TestActiveTime);

    // The mode is asked for again, not taken from the mode write: in auto-out
    // mode the active-duration write above has already started the train.
    std::uint32_t status = 0;
    if (steps.autoOutMode()) {
        status = steps.readStatus();
        log(QStringLiteral("pulses should be running."));
    } else {
        log(QStringLiteral("writing GO bit at $50"));
        driver.RelOutPortL(card, RegGoDone, std::int32_t(GoMask(bit)));
        // As in the other branch, the status is read only once the train has been started.
        status = steps.readStatus();
    }
    log(StatusReadText(status));
    return status;
}

}  // namespace kcards
