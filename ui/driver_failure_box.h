#pragma once

#include <QString>

namespace kui {

// A window user never sees stderr: when the driver library cannot be
// loaded, the program says why in a box before it ends.
void ShowDriverFailure(const QString &line);

}  // namespace kui
