// The rule both the programs' loader and the recorder apply to the twelve
// driver functions as a lookup bound them: all from one library, the first
// in the program's lookup order that defines any of them. A library lacking
// a function is never filled in from another behind it.
#pragma once

#include <string>
#include <vector>

namespace keldax {

// A driver function as a lookup bound it; address null when unbound.
struct BoundFunction {
    const char *name;
    const void *address;
};

// "PATH: does not define A, B" naming the library meant and the functions
// bound elsewhere or not at all; empty when all come from it, or when none
// is bound (nothing to name).
std::string NotFromOneLibrary(const std::vector<BoundFunction> &functions);

}  // namespace keldax
