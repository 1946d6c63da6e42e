#include "driver/driver_identity.h"

#include "driver/resolved_path.h"

#include <dlfcn.h>

namespace keldax {

namespace {

// The address of `symbol` when the object at `base` defines it itself; a
// handle's lookup also searches the object's dependencies.
void *OwnSymbol(void *handle, const char *symbol, const void *base)
{
    void *found = dlsym(handle, symbol);
    Dl_info info{};
    return found && dladdr(found, &info) && info.dli_fbase == base ? found : nullptr;
}

// The symbol as the object `info` names defines it itself, or null.
void *DriverSymbol(const Dl_info &info, const char *symbol)
{
    void *object = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!object)
        return nullptr;
    void *found = OwnSymbol(object, symbol, info.dli_fbase);
    dlclose(object);
    return found;
}

// The object that defines `getNumCards` (a GetNumCards), looking through
// forwarders to the driver they call; false when no shared library does.
bool DefiningDriver(const void *getNumCards, Dl_info &info)
{
    while (getNumCards && dladdr(getNumCards, &info) && info.dli_fname && *info.dli_fname) {
        const void *forwarding = DriverSymbol(info, ForwardingSymbol);
        if (!forwarding)
            return true;
        // dlsym hands out code as a data pointer; the forwarder is a function.
        using Forwarder = const void *(*)();
        const void *next = reinterpret_cast<Forwarder>(const_cast<void *>(forwarding))();
        Dl_info nextInfo{};
        if (!next || !dladdr(next, &nextInfo) || nextInfo.dli_fbase == info.dli_fbase)
            return false;  // a forwarder with no driver behind it
        getNumCards = next;
    }
    return false;
}

}  // namespace

DriverIdentity IdentifyDriver(const void *getNumCards)
{
    Dl_info info{};
    if (!DefiningDriver(getNumCards, info))
        return {};
    return {ResolvedPath(info.dli_fname), DriverSymbol(info, SimulatorControlSymbol) != nullptr};
}

void *DriverFunction(const void *getNumCards, const char *name)
{
    Dl_info info{};
    return DefiningDriver(getNumCards, info) ? DriverSymbol(info, name) : nullptr;
}

void *SimulatorFunction(const void *getNumCards, const char *name)
{
    Dl_info info{};
    if (!DefiningDriver(getNumCards, info) || !DriverSymbol(info, SimulatorControlSymbol))
        return nullptr;
    return DriverSymbol(info, name);
}

}  // namespace keldax
