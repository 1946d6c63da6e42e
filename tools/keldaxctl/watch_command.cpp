// keldaxctl watch: one register of any card read every interval, printing
// the first value and each change with its time, until COUNT changes, the
// timeout or a signal.
#include "cards/register_watch.h"
#include "tools/keldaxctl/card_selection.h"
#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/command_line.h"
#include "tools/keldaxctl/driver_library.h"
#include "tools/keldaxctl/command_run.h"
#include "tools/keldaxctl/commands.h"
#include "tools/keldaxctl/output.h"
#include "tools/keldaxctl/register_address.h"
#include "tools/keldaxctl/run_options.h"
#include "tools/keldaxctl/vcd_bit_names.h"

#include <algorithm>
#include <optional>

namespace kctl {
using namespace kcards;

namespace {

// What the command line asks for. The address first holds the card only as it was named; its
// number is filled in after enumeration. An empty count means that no number of changes ends the
// watch.
struct WatchRequest {
    RegisterAddress address;
    int intervalMilliseconds;
    std::optional<int> count;
    CommandRun::Options run;
};

}  // namespace

int RunWatch(const QStringList &arguments)
{
    SubcommandLine line(QStringLiteral("watch"),
                        QStringLiteral("Reads a register every interval and prints its first value and each "
                                       "change, in hex, until COUNT changes, the timeout or Ctrl-C. Works on "
                                       "every card, with or without COS inputs."));
    AddRegisterAddress(line);
    const QCommandLineOption width = WidthOption();
    const QCommandLineOption interval({QStringLiteral("i"), QStringLiteral("interval")},
                                      QStringLiteral("Read every MILLISECONDS, 1 to 60000 (default 1)."),
                                      QStringLiteral("MILLISECONDS"), QStringLiteral("1"));
    const QCommandLineOption count = CountOption(QStringLiteral("changes"));
    for (const QCommandLineOption &option : {width, interval, count})
        line.AddOption(option);
    const RunOptions runOptions(QStringLiteral("the watch"));
    runOptions.AddTo(line);
    const std::optional<QStringList> operands = line.Parse(arguments);
    // Returning here, before the driver library is required, lets the help be shown on a machine
    // without it.
    if (!operands)
        return line.HelpStatus();
    WatchRequest request{ParseRegisterAddress(*operands, line.Value(width)),
                         ParseIntervalMilliseconds(line.Value(interval)), std::nullopt, runOptions.Read(line)};
    if (line.IsSet(count))
        request.count = ParseCount(line.Value(count));

    // A reference, so the card number stored below lands in the request itself.
    RegisterAddress &address = request.address;

    // The order of these locals matters: the watch uses the core's driver and its handlers use the
    // run, so both are declared before it and outlive it.
    CommandRun run(request.run);
    // No worker factory is passed, as this command polls the register and never starts an
    // interrupt detection.
    CardCore core(RequireDriverLibrary(), {});
    address.card = EnumerateCards(core, address.named);
    run.DeclareDump(address.card, VCDRegisterBitNames(std::int32_t(address.offset), address.width.bits));
    RegisterWatch watch(core.Driver(), address.width, address.offset, request.intervalMilliseconds,
                        {request.count, std::nullopt});
    int values = 0;
    // Connected before Start and Tick, so the first value is not missed.
    QObject::connect(&watch, &RegisterWatch::Changed, &watch, [&](std::int32_t, std::uint32_t value, EventTime at) {
        ++values;
        run.Dump(value, at);
        // The cast to qint64 keeps a value with its top bit set positive in JSON: 0xFFFFFFFF is
        // written as 4294967295, not -1.
        if (run.JSON())
            run.PrintEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("value")},
                                       {QStringLiteral("value"), qint64(value)}},
                           at);
        else
            run.PrintLine(RegisterText(value, address.width), at);
    });
    QObject::connect(&watch, &RegisterWatch::Ended, &watch, [&run] { run.Finish(); });
    PrintNote(QStringLiteral("Watching offset %1 of %2, %3 bits every %4 ms; Ctrl-C ends the watch.")
                  .arg(RegisterText(address.offset, Register8))
                  .arg(CardText(core, address.card))
                  .arg(address.width.bits)
                  .arg(request.intervalMilliseconds));
    watch.Start(address.card);
    watch.Tick();  // the first value at once
    // A wait has to stay in the loop until its worker ends; here the watch can be stopped and the
    // run finished in one go.
    run.Exec([&watch, &run] {
        watch.Stop();
        run.Finish();
    });
    run.EndDump();
    // The message below dereferences the count, so ExitStatus must not return ExitTimeout when it
    // is told that there is none.
    const int status = run.ExitStatus(!request.count);
    // With a count of 5 and three values printed, this reports 2 of 5; the max keeps a watch that
    // read nothing at 0 instead of -1.
    if (status == ExitTimeout)  // the first value is no change
        PrintError(
            QStringLiteral("%1 of %2 changes before the timeout").arg(std::max(0, values - 1)).arg(*request.count));
    return status;
}

}  // namespace kctl
