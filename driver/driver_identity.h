// Which driver library answers a program's calls, and whether its cards are
// our simulator's. Plain C++ and libdl, for the card core and the recorder.
#pragma once

#include <string>

namespace keldax {

// Exported by our simulator and by no driver for real cards: its presence in
// the library that answers is what makes the cards simulated.
inline constexpr const char *SimulatorControlSymbol = "KSimSetBank";

// Exported by a library that forwards the twelve functions to the driver
// behind it (our recorder): returns that driver's GetNumCards, so the driver
// that answers is found through it.
inline constexpr const char *ForwardingSymbol = "KRecordNextGetNumCards";

// Exported by our recorder: told the one line why the program's driver
// library cannot serve, so that keldax-record says that, not "no driver call".
inline constexpr const char *RefusedDriverSymbol = "KRecordDriverRefused";

// Exported by our recorder: why the driver behind it cannot serve (its
// functions do not all come from one library), or an empty text.
inline constexpr const char *ForwardedUnfitSymbol = "KRecordNextUnfit";

struct DriverIdentity {
    std::string path;  // resolved; empty when no shared library defines the function
    bool simulated = false;
};

// The library that defines `getNumCards` (a GetNumCards), looking through
// forwarders to the driver they call.
DriverIdentity IdentifyDriver(const void *getNumCards);

// The function `name` as the library that defines `getNumCards` (through
// forwarders too) defines it itself, else null.
void *DriverFunction(const void *getNumCards, const char *name);

// One of our simulator's control functions (sim/keldax_sim.h) when the
// simulator is that library, else null.
void *SimulatorFunction(const void *getNumCards, const char *name);

}  // namespace keldax
