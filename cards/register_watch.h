// A register read again and again at a fixed interval, on the monitor's
// precise timer: it reports the first value and every change, each with the
// time of its read, and ends by itself after the changes asked for. How a
// card without COS inputs shows its inputs moving.
#pragma once

#include "cards/event_time.h"
#include "cards/register_width.h"

#include <QObject>

#include <cstdint>
#include <optional>

class PreciseTimer;

class RegisterWatch : public QObject {
    Q_OBJECT

public:
    // changes: how many changes end the watch; nothing for no such end.
    RegisterWatch(std::int32_t card, const RegisterWidth &width, std::uint32_t offset, int intervalMilliseconds,
                  std::optional<int> changes, QObject *parent = nullptr);

    // Reads at once, then every interval.
    void Start();
    void Stop();
    bool Running() const;

signals:
    // Every read; the value holds the register's own bits only.
    void Sampled(std::uint32_t value, EventTime at);
    // The first value, then each one that differs from the one before.
    void Changed(std::uint32_t value, EventTime at);
    // Ended after the changes asked for, or by Stop().
    void Ended();

private:
    void Sample();

    const std::int32_t card_;
    const RegisterWidth width_;
    const std::uint32_t offset_;
    const std::optional<int> changes_;
    PreciseTimer *timer_;
    std::optional<std::uint32_t> last_;
    int changesSeen_ = 0;
};
