// The card core: the card table built from the driver, each card's log, the
// current card, register access, interrupt detection and its recording, the
// pulse-train test and its GO/DONE monitor. Qt Core only: whoever shows a
// card (the window, the command line) calls in here and follows the signals.
// Lives on the UI thread, where every call into it is made.
#pragma once

#include "cards/card_data.h"
#include "cards/irq_detection.h"
#include "cards/register_access.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PreciseTimer;

// What start-up found: one card list entry per card, and for no cards
// whether the legacy kernel driver is missing.
struct CardEnumeration {
    QStringList entries;
    std::vector<std::int32_t> deviceIds;  // one per entry; 0 where the query failed
    bool legacyDriverAbsent = false;
};

// The texts of a card's view, read from its record at a refresh.
struct CardView {
    std::int32_t card;
    QString irqCountText;  // empty for no interrupts
    bool hasCOS;  // false: the IRQ group is hidden
    QString cosDataText;  // only for a card with COS groups
};

class CardCore : public QObject {
    Q_OBJECT

public:
    explicit CardCore(const IRQDetectionFactory &makeDetection, QObject *parent = nullptr);
    // Ends interrupt detection first: aborts and joins its workers, giving
    // up on any that a driver never lets go of after about a second.
    ~CardCore() override;

    // Start-up, once: asks the driver for its cards and builds the table,
    // each card's record, and its log's opening text.
    CardEnumeration Enumerate();

    const std::vector<TCardData> &Cards() const { return cards_; }
    // Whether an index names a card of the table: with no cards the card
    // list selects -1, and actions that stay enabled must not go past it.
    bool IsCard(std::int32_t card) const { return card >= 0 && std::size_t(card) < cards_.size(); }
    // The card the latest action addressed.
    std::int32_t CurrentCard() const { return currentCard_; }
    // The last GO/DONE status the monitor took.
    std::uint32_t LastStatus() const { return lastStatus_; }

    // Appends text + CR LF to the card's log and tells LineLogged.
    void LogToCard(std::int32_t card, const QString &text);

    // A refresh of the view of the selected card, which becomes the current
    // card. Nothing for an index that names no card. A COS card's refresh
    // writes 0 to its port base + COSRefreshPort.
    std::optional<CardView> RefreshView(std::int32_t selected);

    // Register access on the given card, which becomes the current card.
    // Texts are hex without a prefix; one that does not convert throws
    // HexConversionError before the driver is called. Return the data text
    // to show: the value read, or exactly what was written.
    QString ReadRegister(std::int32_t card, const RegisterWidth &width, const QString &offsetText);
    QString WriteRegister(std::int32_t card, const RegisterWidth &width, const QString &offsetText,
                          const QString &dataText);

    // "Detect IRQs" and "Abort IRQ Detect" on the given card, which becomes
    // the current card.
    void DetectIRQs(std::int32_t card);
    void AbortIRQDetection(std::int32_t card);
    // What a worker reports, on the UI thread: an interrupt's COS data, and
    // the end of its wait with the reason's code.
    void RecordIRQ(std::int32_t card, const TCOSData &data);
    void EndIRQDetection(std::int32_t card, std::uint32_t errorCode);
    // Interrupt workers started and not yet joined.
    std::size_t LiveIRQWorkers() const;
    // At the close: asks the driver afresh how many cards it has and aborts
    // each one's wait, which wakes any worker blocked there.
    void AbortEveryWait();

    // START on the current card for bit 0..23 (an index outside that starts
    // nothing), and the monitor it leaves running. The auto-out mode is
    // asked for twice: for the mode register, and for how the train starts.
    void StartPulseTrain(int bit, const std::function<bool()> &autoOutMode);
    // One monitor tick; true when the status reads 0 and the monitor must stop.
    bool MonitorTick();
    // STOP: stops the monitor and logs its two lines, running or not.
    void StopMonitor();
    // Drives the monitor's ticks; its owner wires its timeout.
    PreciseTimer &MonitorTimer() const { return *monitorTimer_; }

signals:
    // A line was appended to the card's log.
    void LineLogged(std::int32_t card, const QString &line);
    // An interrupt raised the card's count and replaced its COS data.
    void IRQRecorded(std::int32_t card);
    // A detection on the card ended; its end line is logged already.
    void IRQDetectionEnded(std::int32_t card);

private:
    void LogStatus(std::int32_t card, std::uint32_t status);

    std::vector<TCardData> cards_;
    std::int32_t currentCard_ = 0;
    std::uint32_t lastStatus_ = 0;
    PreciseTimer *monitorTimer_;
    // Last member: destroyed first, while the table its reports reach lives.
    std::unique_ptr<IRQDetection> detection_;
};
