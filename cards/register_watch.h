// A register read again and again at a fixed interval, on the precise timer:
// it reports every read and every change (the one rule of ChangeDetector),
// each with the time of its read, and ends by itself at the ends asked for.
// keldaxctl watch is one; the GO/DONE monitor is another, which follows the
// window's current card and ends once the status reads 0.
#pragma once

#include "cards/change_detector.h"
#include "cards/event_time.h"
#include "cards/register_access.h"
#include "driver/keldax_functions.h"

#include <QObject>

#include <cstdint>
#include <optional>

namespace kcards {

class PreciseTimer;

class RegisterWatch : public QObject {
    Q_OBJECT

public:
    // What ends a watch at a read on its beat; nothing asked for, nothing ends it.
    struct Ends {
        std::optional<int> changes;  // this many changes after the first value
        std::optional<std::uint32_t> value;  // a read of this value
    };

    // One read: its value, its time, and whether it changed the value.
    struct Reading {
        std::uint32_t value;
        EventTime at;
        bool changed;
    };

    RegisterWatch(const keldax::Driver &driver, const RegisterWidth &width, std::uint32_t offset,
                  int intervalMilliseconds, Ends ends, QObject *parent = nullptr);

    // Reads the card every interval from now on, the first read one interval
    // away. A running watch keeps its beat and reads the new card.
    void Start(std::int32_t card);
    // The next reads are of this card.
    void MoveTo(std::int32_t card);
    // A read on the beat made now: reported, its change too, ends checked.
    void Tick();
    // A read of the card outside the beat, for the owner (the monitor's START
    // and STOP): reported as Sampled, compared like every read, but neither
    // reported as a change nor an end; the owner says what it means.
    Reading Read(std::int32_t card);
    void Stop();
    bool Running() const;
    // The value last read; nothing before the first read.
    const std::optional<std::uint32_t> &Last() const { return changes_.Last(); }

signals:
    // Every read; the value as the width reads it.
    void Sampled(std::int32_t card, std::uint32_t value, EventTime at);
    // A read on the beat that changed the value (the first value is one).
    void Changed(std::int32_t card, std::uint32_t value, EventTime at);
    // The watch ended itself at a read on its beat; Stop() does not say so.
    void Ended(std::int32_t card);

private:
    const keldax::Driver driver_;
    const RegisterWidth width_;
    const std::uint32_t offset_;
    const Ends ends_;
    PreciseTimer *timer_;
    std::int32_t card_ = 0;
    ChangeDetector<std::uint32_t> changes_;
    int changesSeen_ = 0;
};

}  // namespace kcards
