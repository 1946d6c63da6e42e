// Which driver library a driver's calls reach, for the front ends to say:
// its resolved path, whether its cards are our simulator's (it exports the
// simulator's control functions), and whether the simulator replays a
// recording (it says so when asked). Never guessed from names.
#pragma once

#include "driver/driver_identity.h"
#include "driver/keldax_functions.h"

#include <QString>

namespace kcards {

struct DriverInfo {
    QString path;  // empty when the driver is linked into the program itself
    bool simulated = false;
    bool replayed = false;  // simulated, from a recording
};

DriverInfo DescribeDriver(const keldax::Driver &driver);

// A function the driver's library exports beside the twelve (as
// driver/library_lines.h's KeldaxListen), else null.
template <typename Function>
Function *DriverFunction(const keldax::Driver &driver, const char *name)
{
    return reinterpret_cast<Function *>(
        keldax::DriverFunction(reinterpret_cast<const void *>(driver.GetNumCards), name));
}

// One of our simulator's control functions (sim/keldax_sim.h) when the
// driver is our simulator, else null.
template <typename Function>
Function *SimulatorFunction(const keldax::Driver &driver, const char *name)
{
    return reinterpret_cast<Function *>(
        keldax::SimulatorFunction(reinterpret_cast<const void *>(driver.GetNumCards), name));
}

}  // namespace kcards
