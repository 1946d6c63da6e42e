// The driver library, loaded when a command first needs the cards: help,
// the version and a bad command line need none, so a library that cannot
// serve stands in their way no more than a missing card would.
#pragma once

#include "driver/keldax_functions.h"

#include <QString>

namespace kctl {

// The driver, loaded the first time; throws CardError naming the library and
// why it cannot serve. Before any driver call: no other driver answers in its
// place.
const keldax::Driver &RequireDriverLibrary();

// The same line without throwing, empty when the library serves.
QString DriverLibraryFailure();

}  // namespace kctl
