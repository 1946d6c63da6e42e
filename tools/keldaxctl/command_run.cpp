#include "command_run.h"

#include "command_error.h"
#include "output.h"

#include <cmath>

CommandRun::CommandRun(const Options &options) : options_(options), origin_(EventClock::now())
{
    QObject::connect(&signals_, &TerminationSignals::received, &context_, [this](int signalNumber) {
        if (!stopping_)
            signal_ = signalNumber;
        Stop();
    });
    timeout_.setSingleShot(true);
    QObject::connect(&timeout_, &QTimer::timeout, &context_, [this] {
        if (!stopping_)
            timedOut_ = true;
        Stop();
    });
}

double CommandRun::Seconds(EventTime at) const
{
    const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(at - origin_).count();
    return double(microseconds) / 1e6;
}

void CommandRun::PrintLine(const QString &line, EventTime at) const
{
    if (options_.timestamps)
        ::PrintLine(QString::asprintf("%11.6f ", Seconds(at)) + line);
    else
        ::PrintLine(line);
}

void CommandRun::PrintEvent(QJsonObject event, EventTime at) const
{
    event.insert(QStringLiteral("time"), Seconds(at));
    PrintJson(event);
}

void CommandRun::Exec(const std::function<void()> &stop)
{
    stop_ = stop;
    if (finished_)
        return;  // ended before the loop ran
    if (options_.timeoutMilliseconds)
        timeout_.start(*options_.timeoutMilliseconds);
    loop_.exec();
    timeout_.stop();
}

void CommandRun::Finish()
{
    finished_ = true;
    loop_.quit();
}

void CommandRun::Stop()
{
    if (stopping_ || !stop_)
        return;
    stopping_ = true;
    stop_();
}

int CommandRun::ExitStatus(bool timeoutIsTheEnd) const
{
    if (signal_ != 0)
        return ExitSignalBase + signal_;
    if (timedOut_)
        return timeoutIsTheEnd ? ExitSuccess : ExitTimeout;
    return ExitSuccess;
}
