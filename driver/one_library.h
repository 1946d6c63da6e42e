// The rule both the programs' loader and the recorder apply to the twelve
// driver functions as a lookup bound them: all from one library, the first
// in the program's lookup order that defines any of them. A library lacking
// a function is never filled in from another behind it.
#pragma once

#include "driver/keldax_functions.h"

#include <array>
#include <string>
#include <type_traits>

namespace keldax {

// A driver function as a lookup bound it; address null when unbound.
struct BoundFunction {
    const char *name;
    const void *address;
};

using BoundFunctions = std::array<BoundFunction, FunctionCount>;

// Binds each function of `table` to what `lookup` (a dlsym, called from the
// caller's own library, which matters for RTLD_NEXT) finds for its name.
template <typename Lookup>
BoundFunctions Bind(Driver &table, Lookup lookup)
{
    const auto bind = [&](auto &slot, const char *name) {
        void *found = lookup(name);
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(found);
        return BoundFunction{name, found};
    };
#define KELDAX_BIND(Name, Return, Parameters, Arguments) bind(table.Name, #Name),
    return {{KELDAX_FUNCTIONS(KELDAX_BIND)}};
#undef KELDAX_BIND
}

// "PATH: does not define A, B" naming the library meant and the functions
// bound elsewhere or not at all; empty when all come from it, or when none
// is bound (nothing to name).
std::string NotFromOneLibrary(const BoundFunctions &functions);

}  // namespace keldax
