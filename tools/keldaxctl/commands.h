// The subcommands. Each takes the program's name, its own name and the
// arguments after it, returns the exit status, and throws CommandError.
#pragma once

#include "cards/driver_info.h"

#include <QStringList>

namespace kctl {

int RunList(const QStringList &arguments);
int RunRead(const QStringList &arguments);
int RunWrite(const QStringList &arguments);
int RunWait(const QStringList &arguments);
int RunPulse(const QStringList &arguments);
int RunWatch(const QStringList &arguments);
int RunAbort(const QStringList &arguments);
int RunDriver(const QStringList &arguments);
int RunLines(const QStringList &arguments);
int RunLine(const QStringList &arguments);

// "driver PATH (simulated)" or "driver PATH (not simulated)": the driver
// command's line, and --version's second.
QString DriverLine(const kcards::DriverInfo &driver);

}  // namespace kctl
