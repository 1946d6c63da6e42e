// The options every running command (wait, pulse, watch) takes: -t, -T,
// --clock, --json and --vcd, and the CommandRun options they make.
#pragma once

#include "tools/keldaxctl/command_line.h"
#include "tools/keldaxctl/command_run.h"

namespace kctl {

class RunOptions {
public:
    // whatEnds: what the timeout ends, for its help text ("the wait").
    explicit RunOptions(const QString &whatEnds);

    void AddTo(SubcommandLine &line) const;
    // Throws UsageError for a value that does not fit.
    CommandRun::Options Read(const SubcommandLine &line) const;

private:
    QCommandLineOption timeout_;
    QCommandLineOption timestamps_;
    QCommandLineOption clock_;
    QCommandLineOption json_;
    QCommandLineOption vcd_;
};

}  // namespace kctl
