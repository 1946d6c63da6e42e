/*
 * Holds one set of option objects for both steps: AddTo registers them before the line is parsed,
 * and Read looks up the same objects afterwards.
 */
#include "tools/keldaxctl/run_options.h"

namespace kctl {

RunOptions::RunOptions(const QString &whatEnds)
    : timeout_(TimeoutOption(whatEnds)), timestamps_(TimestampsOption()), clock_(ClockOption()),
      json_(JSONOption()), vcd_(VCDOption())
{
}

void RunOptions::AddTo(SubcommandLine &line) const
{
    for (const QCommandLineOption &option : {timeout_, timestamps_, clock_, json_, vcd_})
        line.AddOption(option);
}

CommandRun::Options RunOptions::Read(const SubcommandLine &line) const
{
    CommandRun::Options options;
    // Without the option the timeout keeps the default of CommandRun::Options.
    if (line.IsSet(timeout_))
        options.timeoutMilliseconds = ParseTimeoutMilliseconds(line.Value(timeout_));
    options.realtime = ParseRealtimeClock(line.Value(clock_));
    // A realtime clock turns timestamps on by itself, so -T need not be given with it.
    options.timestamps = line.IsSet(timestamps_) || options.realtime;
    options.json = line.IsSet(json_);
    options.vcdPath = VCDPath(line, vcd_);
    return options;
}

}  // namespace kctl
