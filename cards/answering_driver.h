// Which driver library answers the core's calls, for the front ends to say:
// its resolved path, and whether its cards are our simulator's (it exports
// the simulator's control functions). Never guessed from names.
#pragma once

#include <QString>

namespace kcards {

struct DriverInfo {
    QString path;  // empty when the driver is linked into the program itself
    bool simulated = false;
};

DriverInfo AnsweringDriver();

}  // namespace kcards
