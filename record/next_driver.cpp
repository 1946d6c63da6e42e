#include "record/next_driver.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>

namespace krec {

namespace {

std::int32_t Missing() { return 0; }
std::int32_t Missing(std::int32_t) { return 0; }
std::int32_t Missing(std::int32_t, std::int32_t) { return 0; }
std::int32_t Missing(std::int32_t, std::int32_t, std::int32_t) { return 0; }
std::int32_t Missing(std::int32_t, std::int32_t *, std::int32_t *, std::int32_t *, char *) { return 0; }
std::int32_t Missing(std::int32_t, std::int32_t, std::uint8_t *)
{
    errno = ENOSYS;
    return 0;
}

template <typename Function>
void Find(Function &slot, const char *name)
{
    if (void *found = dlsym(RTLD_NEXT, name)) {
        slot = reinterpret_cast<Function>(found);
    } else {
        std::fprintf(stderr, "keldax-record: no driver library behind the recorder defines %s\n", name);
        slot = &Missing;
    }
}

NextDriver Lookup()
{
    NextDriver next{};
    Find(next.GetNumCards, "GetNumCards");
    Find(next.QueryCardInfo, "QueryCardInfo");
    Find(next.InPortB, "InPortB");
    Find(next.OutPortB, "OutPortB");
    Find(next.RelInPortB, "RelInPortB");
    Find(next.RelInPort, "RelInPort");
    Find(next.RelInPortL, "RelInPortL");
    Find(next.RelOutPortB, "RelOutPortB");
    Find(next.RelOutPort, "RelOutPort");
    Find(next.RelOutPortL, "RelOutPortL");
    Find(next.COSWaitForIRQ, "COSWaitForIRQ");
    Find(next.AbortRequest, "AbortRequest");
    return next;
}

}  // namespace

const NextDriver &Next()
{
    static const NextDriver next = Lookup();
    return next;
}

}  // namespace krec
