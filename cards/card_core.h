// The card core: the card table built from the driver, each card's log,
// register access, interrupt detection and its recording, the pulse-train
// test and its GO/DONE monitor. Every action names its card; every signal
// carries what happened, so whoever shows a card (the window, the command
// line) calls in here and follows the signals, and never asks again. Qt Core
// only. Lives on the UI thread, where every call into it is made.
#pragma once

#include "cards/card_data.h"
#include "cards/card_view.h"
#include "cards/event_time.h"
#include "cards/irq_detection.h"
#include "cards/register_access.h"
#include "driver/keldax_functions.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kcards {

class RegisterWatch;

// What start-up found besides the card table: for no cards, whether the
// legacy kernel driver is missing; the cards whose query failed, whose
// entries say so and whose other fields are unknown.
struct CardEnumeration {
    bool legacyDriverAbsent = false;
    std::vector<std::int32_t> unqueried;
};

class CardCore : public QObject {
    Q_OBJECT

public:
    // Every driver call the core makes, and its detection's, goes to `driver`.
    CardCore(const keldax::Driver &driver, const IRQDetectionFactory &makeDetection, QObject *parent = nullptr);
    // Ends interrupt detection first: aborts and joins its workers, giving
    // up on any that a driver never lets go of after about a second.
    ~CardCore() override;

    // Start-up, once: asks the driver for its cards and builds the table:
    // each card's record with its entry, identifier and opening text.
    CardEnumeration Enumerate();

    const keldax::Driver &Driver() const { return driver_; }
    const std::vector<TCardData> &Cards() const { return cards_; }
    // Whether an index names a card of the table: with no cards the card
    // list selects -1, and actions that stay enabled must not go past it.
    bool IsCard(std::int32_t card) const { return card >= 0 && std::size_t(card) < cards_.size(); }
    // The last GO/DONE status the pulse-train test, its monitor or STOP took.
    std::uint32_t LastStatus() const;

    // Appends text + CR LF to the card's log and tells LineLogged.
    void LogToCard(std::int32_t card, const QString &text);

    // The view of the card as its record reads now; nothing for an index
    // that names no card. Calls no driver.
    std::optional<CardView> View(std::int32_t card) const;
    // A view of the card was refreshed: a COS card's refresh writes 0 to its
    // port base + COSRefreshPort, as every refresh of it always has.
    void SelectForView(std::int32_t card);

    // Register access on the card. A read returns the value as the data box
    // shows it; a write cuts the data to the width and returns what it wrote.
    std::uint32_t ReadRegister(std::int32_t card, const RegisterWidth &width, std::uint32_t offset);
    std::uint32_t WriteRegister(std::int32_t card, const RegisterWidth &width, std::uint32_t offset,
                                std::uint32_t data);

    // "Detect IRQs" and "Abort IRQ Detect" on the card. The abort returns
    // whether a wait was there to end: a detection of this core's, or a
    // wait pending in the driver, another program's too.
    void DetectIRQs(std::int32_t card);
    bool AbortIRQDetection(std::int32_t card);
    // What a worker reports, on the UI thread: an interrupt's COS data with
    // the time its wait returned, and the end of its wait with the reason's
    // code.
    void RecordIRQ(std::int32_t card, const TCOSData &data, EventTime at = EventClock::now());
    void EndIRQDetection(std::int32_t card, std::uint32_t errorCode);
    // Interrupt workers started and not yet joined.
    std::size_t LiveIRQWorkers() const;
    // At the close: asks the driver afresh how many cards it has and aborts
    // each one's wait, which wakes any worker blocked there.
    void AbortEveryWait();

    // START on the card for bit 0..23 (a card or bit outside those starts
    // nothing): resets the card's interrupt count, runs the test and leaves
    // its monitor running on the card, which logs each change of the GO/DONE
    // status and stops by itself, as STOP, once it reads 0. The auto-out
    // mode is asked for twice: for the mode register, and for how the train
    // starts. A running monitor keeps its beat.
    void StartPulseTrain(std::int32_t card, int bit, const std::function<bool()> &autoOutMode);
    // STOP on the card: stops the monitor and logs its two lines there,
    // running or not.
    void StopMonitor(std::int32_t card);
    // The monitor reads this card from its next tick on: the window's
    // monitor follows its current card. An index that names no card leaves
    // it where it is.
    void MoveMonitor(std::int32_t card);
    bool Monitoring() const;

signals:
    // A line was appended to the card's log.
    void LineLogged(std::int32_t card, const QString &line);
    // An interrupt raised the card's count to `count` and replaced its COS
    // data with `data` (as many groups as the card has); `at` is when its
    // wait returned.
    void IRQRecorded(std::int32_t card, std::int32_t count, const TCOSData &data, EventTime at);
    // A detection on the card ended for the reason's code (KELDAX_ERROR_*
    // or the driver's own); its end line is logged already.
    void IRQDetectionEnded(std::int32_t card, std::uint32_t errorCode);
    // Every GO/DONE read of the pulse-train test, its monitor or STOP.
    void StatusRead(std::int32_t card, std::uint32_t status, EventTime at);
    // The GO/DONE status changed: START's read (the train as it began), then
    // each read of the monitor or STOP that differs from the one before.
    void StatusChanged(std::int32_t card, std::uint32_t status, EventTime at);
    // The monitor stopped on the card, by STOP or at a status of 0.
    void MonitorStopped(std::int32_t card);

private:
    void ConnectMonitor();

    const keldax::Driver driver_;
    std::vector<TCardData> cards_;
    RegisterWatch *timer_regread;  // the GO/DONE monitor: every 1 ms until it reads 0
    // Last member: destroyed first, while the table its reports reach lives.
    std::unique_ptr<IRQDetection> detection_;
};

}  // namespace kcards
