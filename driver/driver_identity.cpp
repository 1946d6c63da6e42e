#include "driver/driver_identity.h"

#include <climits>
#include <cstdlib>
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

std::string Resolved(const char *path)
{
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? resolved : path;
}

}  // namespace

DriverIdentity IdentifyDriver(const void *getNumCards)
{
    Dl_info info{};
    while (getNumCards && dladdr(getNumCards, &info) && info.dli_fname && *info.dli_fname) {
        void *object = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        if (!object)
            break;
        void *forwarding = OwnSymbol(object, ForwardingSymbol, info.dli_fbase);
        const bool simulated = OwnSymbol(object, SimulatorControlSymbol, info.dli_fbase) != nullptr;
        dlclose(object);
        if (!forwarding)
            return {Resolved(info.dli_fname), simulated};
        const void *next = reinterpret_cast<const void *(*)()>(forwarding)();
        Dl_info nextInfo{};
        if (!next || !dladdr(next, &nextInfo) || nextInfo.dli_fbase == info.dli_fbase)
            break;  // a forwarder with no driver behind it
        getNumCards = next;
    }
    return {};
}

DriverIdentity AnsweringDriver()
{
    return IdentifyDriver(dlsym(RTLD_DEFAULT, "GetNumCards"));
}

}  // namespace keldax
