// What wait, pulse and watch share while they run: the clock their times
// count from, their output (text lines, with -T after their time, or JSON
// objects with a "time"), and how they end: by their own end, at the
// timeout, or on a signal (SIGINT, SIGTERM, SIGHUP, or SIGPIPE when the
// reader of the output went), each time after the same clean stop.
#pragma once

#include "cards/event_time.h"
#include "termination_signals.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class CommandRun {
public:
    struct Options {
        std::optional<int> timeoutMilliseconds;
        bool timestamps = false;
        bool json = false;
    };

    // The command's times count from here.
    explicit CommandRun(const Options &options);
    CommandRun(const CommandRun &) = delete;
    CommandRun &operator=(const CommandRun &) = delete;

    bool Json() const { return options_.json; }
    // Seconds since the start, to the microsecond.
    double Seconds(EventTime at) const;

    // Data on stdout: a line of text (after its time with -T), or an event as
    // one JSON object, given its "time".
    void PrintLine(const QString &line, EventTime at = EventClock::now()) const;
    void PrintEvent(QJsonObject event, EventTime at = EventClock::now()) const;

    // Runs the event loop until Finish(). The first end asked for from
    // outside (the timeout or a signal) calls `stop` once, which must lead
    // to Finish(); later ones wait for it.
    void Exec(const std::function<void()> &stop);
    void Finish();

    // 128 + the signal's number when a signal ended the command; for the
    // timeout, 0 when that end was asked for (timeoutIsTheEnd) else 3; 0
    // for the command's own end.
    int ExitStatus(bool timeoutIsTheEnd) const;

private:
    void Stop();

    const Options options_;
    const EventTime origin_;
    QObject context_;
    TerminationSignals signals_;
    QTimer timeout_;
    QEventLoop loop_;
    std::function<void()> stop_;
    bool stopping_ = false;
    bool finished_ = false;
    bool timedOut_ = false;
    int signal_ = 0;
};
