#include "record/next_driver.h"

#include "driver/one_library.h"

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
void MakeMissing(Function &slot, const char *name, bool say)
{
    if (say)
        std::fprintf(stderr, "keldax-record: no driver library behind the recorder defines %s\n", name);
    // The slot's own type picks the Missing overload with the matching signature.
    slot = &Missing;
}

NextDriver Lookup()
{
    NextDriver next{};
    const keldax::BoundFunctions found =
        keldax::Bind(next, [](const char *name) { return dlsym(RTLD_NEXT, name); });
    // Unfit, the program's loader says why (KRecordNextUnfit); a function
    // no library defines at all is said here.
    next.unfit = keldax::NotFromOneLibrary(found);
    // When the set is unfit, even the functions that were found are replaced.
    const bool all = !next.unfit.empty();
#define KELDAX_MISSING(Name, Return, Parameters, Arguments) \
    if (all || !next.Name)                                  \
        MakeMissing(next.Name, #Name, !all);
    KELDAX_FUNCTIONS(KELDAX_MISSING)
#undef KELDAX_MISSING
    return next;
}

}  // namespace

const NextDriver &Next()
{
    // A static local is initialized once even when several threads make the first call together.
    static const NextDriver next = Lookup();
    return next;
}

}  // namespace krec
