// What wait, pulse and watch share while they run: the clock their times
// count from, their output (text lines, with -T after their time, or JSON
// objects with a "time", and with --vcd a dump of the card's bits), and how
// they end: by their own end, at the timeout, or on a signal (SIGINT,
// SIGTERM, SIGHUP, or SIGPIPE when the reader of the output went), each
// time after the same clean stop; output that cannot be written ends it the
// same way.
#pragma once

#include "cards/card_data.h"
#include "cards/event_time.h"
#include "cards/precise_timer.h"
#include "tools/keldaxctl/vcd_writer.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <optional>

namespace kctl {

class CommandRun {
public:
    struct Options {
        std::optional<int> timeoutMilliseconds;
        bool timestamps = false;
        // Printed times as the date and time (UNIX seconds in JSON) rather
        // than seconds since the start.
        bool realtime = false;
        bool json = false;
        std::optional<QString> vcdPath;
    };

    // The command's times count from here. Made before the driver is first
    // called: a dump file that cannot be created throws CardError.
    explicit CommandRun(const Options &options);
    CommandRun(const CommandRun &) = delete;
    CommandRun &operator=(const CommandRun &) = delete;

    bool JSON() const { return options_.json; }

    // Data on stdout: a line of text (after its time with -T), or an event as
    // one JSON object, given its "time". Printed times never go back: one
    // earlier than the latest printed is taken as the latest. When stdout
    // does not take it, the command ends as on a signal.
    void PrintLine(const QString &line, kcards::EventTime at = kcards::EventClock::now());
    void PrintEvent(const QJsonObject &event, kcards::EventTime at = kcards::EventClock::now());

    // --vcd, in one place for every command: the dump's one value is a
    // card's bits by these names, and with a marker name a wire that pulses
    // at each DumpMark. Nothing without --vcd.
    void DeclareDump(std::int32_t card, const QStringList &bitNames, const QString &markerName = {});
    // Begins the dump: the bits unknown until their first read, the marker
    // at 0. The first Dump begins it as well.
    void BeginDump();
    // A read of that value at `at`, placed at its own time; a later one is
    // written as the bits that changed.
    void Dump(std::uint32_t bits, kcards::EventTime at);
    void Dump(const kcards::TCOSData &data, kcards::EventTime at);
    // The marker's pulse at `at`: an event, whether or not a bit changed.
    void DumpMark(kcards::EventTime at);
    // Ends the dump, complete, at the command's end; throws CardError when
    // writing it failed. An error that unwinds the command ends it as well.
    void EndDump();

    // Runs the event loop until Finish(). The first end asked for from
    // outside (the timeout, a signal, or output that failed, also one
    // before the loop ran) calls `stop` once, which must lead to Finish();
    // later ones wait for it.
    void Exec(const std::function<void()> &stop);
    void Finish();

    // 128 + the signal's number when a signal ended the command; for the
    // timeout, 0 when that end was asked for (timeoutIsTheEnd) else 3; 0
    // for the command's own end.
    int ExitStatus(bool timeoutIsTheEnd) const;

private:
    void Stop();
    void OutputFailed();
    std::int64_t Microseconds(kcards::EventTime at) const;
    std::int64_t PrintedMicroseconds(kcards::EventTime at);
    // The time printed for `at`: since the start, or since 1970 by the
    // realtime clock.
    std::int64_t StampMicroseconds(kcards::EventTime at);

    const Options options_;
    const kcards::EventTime origin_;
    const std::int64_t realtimeOrigin_;  // the system clock at origin_, in microseconds since 1970
    QObject context_;
    QSocketNotifier signals_;
    // A shell user's -t 10 never ends before 10 s, and not 5 % after as a
    // coarse QTimer would: the kernel's timer on the monotonic clock.
    kcards::PreciseTimer timeout_;
    QEventLoop loop_;
    std::function<void()> stop_;
    bool stopping_ = false;
    bool finished_ = false;
    bool timedOut_ = false;
    bool outputFailed_ = false;
    int signal_ = 0;
    std::int64_t printed_ = 0;  // the latest time printed, in microseconds
    template <typename Bits>
    void DumpChange(const Bits &bits, kcards::EventTime at);

    std::unique_ptr<VCDWriter> vcd_;
    QString dumpScope_;
    QStringList dumpBitNames_;
    QString dumpMarkerName_;
    std::optional<int> dumpValue_;
};

}  // namespace kctl
