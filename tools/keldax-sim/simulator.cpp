/*
 * Binds keldax-sim to the simulated bank's library at run time instead of link time. The first
 * call of Sim() finds the library's path, opens it and fills a table of function pointers, one
 * symbol at a time. Later calls return the same table. A failure at any step throws CommandError,
 * so callers never see a table with a null entry.
 */
#include "tools/keldax-sim/simulator.h"

#include "driver/keldax_text.h"
#include "runner/own_library.h"
#include "tools/common/command_error.h"

#include <dlfcn.h>

namespace ksimcmd {

using namespace ktools;

namespace {

// Function is deduced from the Simulator member passed in, so the untyped address from dlsym takes
// the type that the headers declare for that name.
template <typename Function>
void Take(void *library, const std::string &path, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        throw CommandError(ExitCardError, keldax::PrintableText(path) +
                                              " is not our simulated cards' library (it lacks " + name +
                                              "); keldax-sim drives only the simulated bank");
}

Simulator Load()
{
    const std::string path = keldax::OwnLibrary("libkeldax.so");
    if (path.empty())
        throw CommandError(ExitCardError, "our libkeldax.so is neither beside keldax-sim nor in its private "
                                          "directory; keldax-sim drives only the simulated bank");
    // Local: its symbols answer keldax-sim alone, and through this handle
    // only, whatever the program's global scope holds.
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW makes a library with unresolved functions fail here, not at a later call.
    if (!library)
        throw CommandError(ExitCardError, std::string("cannot load the simulated cards' library: ") +
                                              keldax::PrintableText(dlerror()));
    Simulator sim{};
    Take(library, path, "GetNumCards", sim.GetNumCards);
    Take(library, path, "QueryCardInfo", sim.QueryCardInfo);
    Take(library, path, "InPortB", sim.InPortB);
    Take(library, path, "RelInPortB", sim.RelInPortB);
    Take(library, path, "KSimSetInputs", sim.KSimSetInputs);
    Take(library, path, "KSimInjectIRQ", sim.KSimInjectIRQ);
    Take(library, path, "KSimSetAutoIRQ", sim.KSimSetAutoIRQ);
    Take(library, path, "KSimAutoIRQRate", sim.KSimAutoIRQRate);
    Take(library, path, "KSimIRQsDelivered", sim.KSimIRQsDelivered);
    Take(library, path, "KSimPendingWaits", sim.KSimPendingWaits);
    Take(library, path, "KSimBankFile", sim.KSimBankFile);
    Take(library, path, "KSimLiveBanks", sim.KSimLiveBanks);
    return sim;
}

}  // namespace

const Simulator &Sim()
{
    // If Load throws, the static stays uninitialised and the next call tries again.
    static const Simulator sim = Load();
    return sim;
}

}  // namespace ksimcmd
