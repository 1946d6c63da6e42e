// The pulse-train test (START) and its GO/DONE monitor: the fixed register
// sequence on a card, then a 1 ms loop that reads the status, logs each
// change and stops itself once the status reads 0 (STOP). Owned by the card
// core, which hands it the card to drive and where its lines go.
#pragma once

#include "cards/event_time.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class PreciseTimer;

class PulseTrain : public QObject {
    Q_OBJECT

public:
    struct Host {
        // Appends a line to the card's log.
        std::function<void(std::int32_t card, const QString &line)> log;
        // The card the monitor reads now; nothing while no card is chosen.
        std::function<std::optional<std::int32_t>()> currentCard;
    };

    explicit PulseTrain(Host host, QObject *parent = nullptr);

    // START on the card for bit 0..23: the register sequence, then the
    // monitor. The auto-out mode is asked for twice: for the mode register,
    // and for how the train starts.
    void Start(std::int32_t card, int bit, const std::function<bool()> &autoOutMode);
    // STOP: stops the monitor and logs its two lines, running or not.
    void Stop();

    bool Monitoring() const;
    // The last GO/DONE status taken.
    std::uint32_t LastStatus() const { return lastStatus_; }

signals:
    // Every GO/DONE read of the test, the monitor and STOP, with its time.
    void StatusRead(std::int32_t card, std::uint32_t status, EventTime at);
    // The monitor stopped, by STOP or because the status read 0.
    void MonitorStopped(std::int32_t card);

private:
    std::uint32_t ReadStatus(std::int32_t card);
    // The monitor's tick.
    void timer_regreadTimer();

    Host host_;
    PreciseTimer *timer_regread;  // 1 ms, on the kernel's periodic timer
    std::uint32_t lastStatus_ = 0;
};
