#include "tools/keldaxctl/command_run.h"

#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/descriptor_write.h"
#include "tools/keldaxctl/output.h"
#include "tools/keldaxctl/termination_signals.h"
#include "tools/keldaxctl/vcd_bit_names.h"

#include <algorithm>

namespace kctl {
using namespace kcards;

CommandRun::CommandRun(const Options &options)
    : options_(options),
      origin_(EventClock::now()),
      realtimeOrigin_(std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count()),
      signals_(TerminationSignals::Descriptor(), QSocketNotifier::Read)
{
    RequireStandardOutput();
    // A write before the run (a first value, a first event) that waits for
    // a reader waits no longer than the run would.
    if (options.timeoutMilliseconds)
        GiveUpWaitingAt(origin_ + std::chrono::milliseconds(*options.timeoutMilliseconds));
    if (options.vcdPath) {
        vcd_ = std::make_unique<VCDWriter>(*options.vcdPath);
        vcd_->OnWriteFailed([this] { OutputFailed(); });
    }
    // Also for a signal caught before the run: its byte is still waiting.
    QObject::connect(&signals_, &QSocketNotifier::activated, &context_, [this] {
        const int signalNumber = TerminationSignals::First();
        if (signalNumber == 0)
            return;  // a byte no signal wrote ends nothing
        if (!stopping_)
            signal_ = signalNumber;
        Stop();
    });
    QObject::connect(&timeout_, &PreciseTimer::Timeout, &context_, [this] {
        timeout_.Stop();  // once
        if (!stopping_)
            timedOut_ = true;
        Stop();
    });
}

std::int64_t CommandRun::Microseconds(EventTime at) const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(at - origin_).count();
}

// Not before the dump's latest time either: an event the dump placed a hair
// later than its own time is stamped with the dump's time.
std::int64_t CommandRun::PrintedMicroseconds(EventTime at)
{
    printed_ = std::max({printed_, Microseconds(at), vcd_ ? vcd_->Time() : 0});
    return printed_;
}

// The realtime clock runs from its reading at the start by the monotonic
// one: stamps never go back when the system clock is set during the run,
// and keep the dump's spacing.
std::int64_t CommandRun::StampMicroseconds(EventTime at)
{
    return (options_.realtime ? realtimeOrigin_ : 0) + PrintedMicroseconds(at);
}

void CommandRun::DeclareDump(std::int32_t card, const QStringList &bitNames, const QString &markerName)
{
    dumpScope_ = VCDCardScope(card);
    dumpBitNames_ = bitNames;
    dumpMarkerName_ = markerName;
}

void CommandRun::BeginDump()
{
    if (!vcd_ || dumpValue_)
        return;
    vcd_->SetDate(UTCText(realtimeOrigin_));  // #0, as --clock realtime prints it
    dumpValue_ = vcd_->AddValue(dumpScope_, dumpBitNames_);
    if (!dumpMarkerName_.isEmpty())
        vcd_->AddMarker(dumpScope_, dumpMarkerName_);
    vcd_->Begin();
}

template <typename Bits>
void CommandRun::DumpChange(const Bits &bits, EventTime at)
{
    if (!vcd_)
        return;
    BeginDump();
    vcd_->Change(Microseconds(at), *dumpValue_, bits);
}

void CommandRun::Dump(std::uint32_t bits, EventTime at)
{
    DumpChange(bits, at);
}

void CommandRun::Dump(const TCOSData &data, EventTime at)
{
    DumpChange(data, at);
}

void CommandRun::DumpMark(EventTime at)
{
    if (!vcd_)
        return;
    BeginDump();
    vcd_->Mark(Microseconds(at));
}

void CommandRun::EndDump()
{
    if (vcd_)
        vcd_->Close(Microseconds(EventClock::now()));
}

void CommandRun::PrintLine(const QString &line, EventTime at)
{
    QString stamp;
    if (options_.timestamps)
        stamp = options_.realtime ? UTCText(StampMicroseconds(at)) + u' '
                                  : QStringLiteral("%1 ").arg(SecondsText(StampMicroseconds(at)), 11);
    if (!kctl::PrintLine(stamp + line))
        OutputFailed();
}

void CommandRun::PrintEvent(const QJsonObject &event, EventTime at)
{
    if (!PrintJSON(event, StampMicroseconds(at)))
        OutputFailed();
}

void CommandRun::OutputFailed()
{
    // A write given up on a signal (nothing read the output) took the
    // signal the event loop would have seen: it is what ends the command.
    if (const int signalNumber = TerminationSignals::First(); signalNumber != 0 && !stopping_)
        signal_ = signalNumber;
    outputFailed_ = true;
    if (stop_)
        Stop();
}

void CommandRun::Exec(const std::function<void()> &stop)
{
    stop_ = stop;
    if (finished_)
        return;  // ended before the loop ran
    if (outputFailed_)  // stopped from the loop: `stop` may finish at once
        QMetaObject::invokeMethod(&context_, [this] { Stop(); }, Qt::QueuedConnection);
    if (options_.timeoutMilliseconds) {
        // The same moment for a write that waits for a reader: the timeout
        // also ends a command held in one.
        GiveUpWaitingAt(EventClock::now() + std::chrono::milliseconds(*options_.timeoutMilliseconds));
        timeout_.SetInterval(*options_.timeoutMilliseconds);
        timeout_.Start();
    }
    loop_.exec();
    timeout_.Stop();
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

}  // namespace kctl
