#include "record/next_driver.h"

#include "driver/one_library.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <vector>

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
keldax::BoundFunction Find(Function &slot, const char *name)
{
    slot = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    return {name, reinterpret_cast<const void *>(slot)};
}

template <typename Function>
void MakeMissing(Function &slot, const char *name, bool say)
{
    if (say)
        std::fprintf(stderr, "keldax-record: no driver library behind the recorder defines %s\n", name);
    slot = &Missing;
}

NextDriver Lookup()
{
    NextDriver next{};
    const std::vector<keldax::BoundFunction> found{
        Find(next.GetNumCards, "GetNumCards"),     Find(next.QueryCardInfo, "QueryCardInfo"),
        Find(next.InPortB, "InPortB"),             Find(next.OutPortB, "OutPortB"),
        Find(next.RelInPortB, "RelInPortB"),       Find(next.RelInPort, "RelInPort"),
        Find(next.RelInPortL, "RelInPortL"),       Find(next.RelOutPortB, "RelOutPortB"),
        Find(next.RelOutPort, "RelOutPort"),       Find(next.RelOutPortL, "RelOutPortL"),
        Find(next.COSWaitForIRQ, "COSWaitForIRQ"), Find(next.AbortRequest, "AbortRequest")};
    // Unfit, the program's loader says why (KRecordNextUnfit); a function
    // no library defines at all is said here.
    next.unfit = keldax::NotFromOneLibrary(found);
    const bool all = !next.unfit.empty();
    auto missing = [&](auto &slot, std::size_t i) {
        if (all || !found[i].address)
            MakeMissing(slot, found[i].name, !all);
    };
    missing(next.GetNumCards, 0);
    missing(next.QueryCardInfo, 1);
    missing(next.InPortB, 2);
    missing(next.OutPortB, 3);
    missing(next.RelInPortB, 4);
    missing(next.RelInPort, 5);
    missing(next.RelInPortL, 6);
    missing(next.RelOutPortB, 7);
    missing(next.RelOutPort, 8);
    missing(next.RelOutPortL, 9);
    missing(next.COSWaitForIRQ, 10);
    missing(next.AbortRequest, 11);
    return next;
}

}  // namespace

const NextDriver &Next()
{
    static const NextDriver next = Lookup();
    return next;
}

}  // namespace krec
