// keldaxctl pulse: the window's START on one card and bit, its 1 ms GO/DONE
// monitor until the status reads 0, or STOP at the timeout or on a signal.
// Prints the lines the window logs to the card.
#include "tools/keldaxctl/card_selection.h"
#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/command_line.h"
#include "tools/keldaxctl/driver_library.h"
#include "tools/keldaxctl/command_run.h"
#include "tools/keldaxctl/commands.h"
#include "tools/keldaxctl/output.h"
#include "tools/keldaxctl/run_options.h"
#include "tools/keldaxctl/vcd_bit_names.h"

#include <optional>

namespace kctl {
using namespace kcards;

namespace {

struct PulseRequest {
    CardArgument named;
    std::int32_t card;  // its number, once EnumerateCards found it
    int bit;
    bool autoOut;
    CommandRun::Options run;
};

int RunPulseTrain(CardCore &core, const PulseRequest &request, CommandRun &run)
{
    QObject context;
    QObject::connect(&core, &CardCore::MonitorStopped, &context, [&run] { run.Finish(); });
    QObject::connect(&core, &CardCore::LineLogged, &context, [&](std::int32_t card, const QString &line) {
        if (card != request.card)
            return;
        if (run.JSON())
            run.PrintEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("log")},
                                       {QStringLiteral("line"), line}});
        else
            run.PrintLine(line);
    });
    QObject::connect(&core, &CardCore::StatusChanged, &context, [&](std::int32_t card, std::uint32_t status, EventTime at) {
        if (card != request.card)
            return;
        run.Dump(status, at);  // the first: START's read, the train as it began
        if (run.JSON())
            run.PrintEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("status")},
                                       {QStringLiteral("status"), qint64(status)}},
                           at);
    });

    run.DeclareDump(request.card, VCDGoDoneBitNames());
    core.StartPulseTrain(request.card, request.bit, [&request] { return request.autoOut; });
    // The monitor stops by itself once the status reads 0; the timeout or a
    // signal stops it early, as STOP does, with the train still running.
    run.Exec([&core, &request] { core.StopMonitor(request.card); });
    run.EndDump();
    const int status = run.ExitStatus(false);
    if (status == ExitTimeout)
        PrintError(QStringLiteral("the train was still running at the timeout: the status never read 0"));
    return status;
}

}  // namespace

int RunPulse(const QStringList &arguments)
{
    SubcommandLine line(QStringLiteral("pulse"),
                        QStringLiteral("Runs the pulse-train test on an output bit of a card (the window's "
                                       "START) and watches its GO/DONE status every millisecond until it "
                                       "reads 0, the timeout or Ctrl-C; then stops (STOP). Prints the lines "
                                       "the card's log gets."));
    line.AddOperand(QStringLiteral("CARD"), CardOperandText());
    line.AddOperand(QStringLiteral("BIT"), QStringLiteral("Output bit: A0..A7, B0..B7 or C0..C7."));
    const QCommandLineOption autoOut(QStringLiteral("auto-out"),
                                     QStringLiteral("Auto Out Mode: the train starts without the GO bit."));
    line.AddOption(autoOut);
    const RunOptions runOptions(QStringLiteral("the watch"));
    runOptions.AddTo(line);
    const std::optional<QStringList> operands = line.Parse(arguments);
    if (!operands)
        return line.HelpStatus();
    PulseRequest request{ParseCardArgument((*operands)[0]), -1, ParseBit((*operands)[1]), line.IsSet(autoOut),
                         runOptions.Read(line)};

    CommandRun run(request.run);
    CardCore core(RequireDriverLibrary(), {});
    request.card = EnumerateCards(core, request.named);
    return RunPulseTrain(core, request, run);
}

}  // namespace kctl
