// keldaxctl wait: COS interrupt detection on one card, a line per interrupt,
// ended by a count, a timeout or a signal through the window's abort.
#include "cards/card_view.h"
#include "cards/irq_texts.h"
#include "irq/irq_workers.h"
#include "tools/keldaxctl/card_selection.h"
#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/command_line.h"
#include "tools/keldaxctl/driver_library.h"
#include "tools/keldaxctl/command_run.h"
#include "tools/keldaxctl/commands.h"
#include "tools/keldaxctl/output.h"
#include "tools/keldaxctl/run_options.h"
#include "tools/keldaxctl/vcd_bit_names.h"

#include <QJsonArray>

#include <optional>

namespace kctl {
using namespace kcards;

namespace {

struct WaitRequest {
    CardArgument named;
    std::int32_t card;  // its number, once EnumerateCards found it
    std::optional<int> count;
    CommandRun::Options run;
};

QJsonArray COSJSON(const TCOSData &data)
{
    QJsonArray groups;
    for (const TCOSGroup &group : data)
        groups.append(QJsonArray{group[0], group[1], group[2]});
    return groups;
}

// One detection from its start to its worker's end. Prints what the card's
// view and log show meanwhile; the run ends when the worker has ended.
class IRQWait {
public:
    IRQWait(CardCore &core, const WaitRequest &request, CommandRun &run) : core_(core), request_(request), run_(run)
    {
        QObject::connect(&core, &CardCore::IRQRecorded, &context_,
                         [this](std::int32_t card, std::int32_t count, const TCOSData &data, EventTime at) {
                             if (card == request_.card && !aborting_)
                                 Recorded(count, data, at);
                         });
        QObject::connect(&core, &CardCore::LineLogged, &context_, [this](std::int32_t card, const QString &line) {
            if (card == request_.card && aborting_)
                PrintLog(line);
        });
        QObject::connect(&core, &CardCore::IRQDetectionEnded, &context_,
                         [this](std::int32_t card, std::uint32_t errorCode) {
                             if (card != request_.card)
                                 return;
                             endCode_ = errorCode;
                             run_.Finish();
                         });
    }

    // Runs the detection to its end and returns the exit status; throws
    // CardError when the driver ended it without being asked to.
    int Run(const TCardData &card)
    {
        // The inputs are unknown until the first interrupt reads them.
        run_.DeclareDump(request_.card, VCDCOSBitNames(card.COSGroups), VCDIRQMarkerName());
        run_.BeginDump();
        const QString &entry = card.Entry;
        // Before the worker starts: its first interrupt's time may be earlier
        // than the moment DetectIRQs returns.
        const EventTime waitingSince = EventClock::now();
        core_.DetectIRQs(request_.card);
        if (run_.JSON())
            run_.PrintEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("waiting")},
                                        {QStringLiteral("card"), request_.card},
                                        {QStringLiteral("entry"), entry}},
                            waitingSince);
        else
            PrintNote(QStringLiteral("Waiting for COS interrupts on %1; Ctrl-C ends the wait.")
                          .arg(CardText(core_, request_.card)));
        run_.Exec([this] { Abort(); });
        run_.EndDump();
        if (!aborting_)
            throw CardError(EndOfWaitText(endCode_));
        if (request_.count && seen_ >= *request_.count)
            return ExitSuccess;
        const int status = run_.ExitStatus(!request_.count);
        if (status == ExitTimeout)
            PrintError(QStringLiteral("%1 of %2 interrupts before the timeout").arg(seen_).arg(*request_.count));
        return status;
    }

private:
    void Recorded(std::int32_t count, const TCOSData &data, EventTime at)
    {
        run_.Dump(data, at);
        run_.DumpMark(at);
        if (run_.JSON())
            run_.PrintEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("irq")},
                                        {QStringLiteral("count"), count},
                                        {QStringLiteral("cos"), COSJSON(data)}},
                            at);
        else
            run_.PrintLine(IRQCountText(count) + QStringLiteral("  COS data:") + COSDataText(data), at);
        if (request_.count && ++seen_ >= *request_.count)
            Abort();
    }

    // What ends the wait ends it once.
    void Abort()
    {
        if (aborting_)
            return;
        aborting_ = true;
        core_.AbortIRQDetection(request_.card);
    }

    // The abort's lines are talk in text, so stdout holds the interrupts alone.
    void PrintLog(const QString &line)
    {
        if (run_.JSON())
            run_.PrintEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("log")},
                                        {QStringLiteral("line"), line}});
        else
            PrintNote(line);
    }

    CardCore &core_;
    const WaitRequest request_;
    CommandRun &run_;
    QObject context_;
    int seen_ = 0;
    bool aborting_ = false;
    std::uint32_t endCode_ = 0;
};

}  // namespace

int RunWait(const QStringList &arguments)
{
    SubcommandLine line(QStringLiteral("wait"),
                        QStringLiteral("Detects COS interrupts on a card and prints each one's running count and "
                                       "COS data, until COUNT interrupts, the timeout or Ctrl-C; then aborts "
                                       "the request as the window's Abort IRQ Detect does."));
    line.AddOperand(QStringLiteral("CARD"), CardOperandText(QStringLiteral(" It must have COS inputs.")));
    const QCommandLineOption count = CountOption(QStringLiteral("interrupts"));
    line.AddOption(count);
    const RunOptions runOptions(QStringLiteral("the wait"));
    runOptions.AddTo(line);
    const std::optional<QStringList> operands = line.Parse(arguments);
    if (!operands)
        return line.HelpStatus();
    WaitRequest request{ParseCardArgument(operands->first()), -1, std::nullopt, runOptions.Read(line)};
    if (line.IsSet(count))
        request.count = ParseCount(line.Value(count));

    CommandRun run(request.run);
    CardCore core(RequireDriverLibrary(), kirq::MakeIRQWorkers);
    request.card = EnumerateCards(core, request.named);
    const TCardData &card = core.Cards()[std::size_t(request.card)];
    if (card.COSGroups == 0)
        throw CardError(
            QStringLiteral("%1 has no COS inputs, so no interrupts to wait for").arg(CardText(core, request.card)));
    return IRQWait(core, request, run).Run(card);
}

}  // namespace kctl
