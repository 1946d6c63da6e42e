// How keldaxctl and the window reach the driver: they load libkeldax.so
// themselves, found as the dynamic loader finds any library (LD_LIBRARY_PATH,
// the program's RUNPATH, then the system's libraries), so that a library
// that is there but cannot serve is said in one line rather than leaving the
// program unstarted with the loader's word or passed over for another.
#pragma once

#include "driver/keldax_functions.h"

#include <optional>
#include <string>

namespace keldax {

// The driver library as loaded: the driver, or the one line why it cannot
// serve, naming the file (and the functions it lacks).
struct LoadedDriver {
    std::optional<Driver> driver;
    std::string failure;  // set exactly when there is no driver
};

// Loads the driver library and binds the twelve functions of keldax.h to
// the first definition in the program's global lookup: a library preloaded
// with LD_PRELOAD (another driver, or the recorder) comes before the loaded
// one, as it would for a linked library. All twelve must come from that one
// library. Call once, before any driver call.
LoadedDriver LoadDriverLibrary();

}  // namespace keldax
