// Which driver library answers the core's calls, for the front ends to say:
// its resolved path, whether its cards are our simulator's (it exports the
// simulator's control functions), and whether the simulator replays a
// recording (it says so when asked). Never guessed from names.
#pragma once

#include <QString>

namespace kcards {

struct DriverInfo {
    QString path;  // empty when the driver is linked into the program itself
    bool simulated = false;
    bool replayed = false;  // simulated, from a recording
};

DriverInfo AnsweringDriver();

}  // namespace kcards
