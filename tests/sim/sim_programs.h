// The other programs the shared-bank tests run on the test's bank: a probe
// making one driver call at a time, and keldax-sim.
#pragma once

#include "tests/child_program.h"

namespace simtest {

inline QString ProbePath() { return QStringLiteral(SIM_PROBE_PATH); }
inline QString CommandPath() { return QStringLiteral(KELDAX_SIM_COMMAND_PATH); }

inline ProgramResult RunProbe(const QStringList &arguments, const QStringList &environment = {})
{
    return RunProgram(ProbePath(), arguments, environment);
}

inline ProgramResult RunCommand(const QStringList &arguments, const QStringList &environment = {})
{
    return RunProgram(CommandPath(), arguments, environment);
}

}  // namespace simtest
