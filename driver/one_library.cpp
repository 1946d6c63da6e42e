/*
 * Turns each bound address into the loaded object that defines it, then walks the program's link
 * map from its head to the first object among them. That object is the library meant, and the
 * functions that came from elsewhere, or from nowhere, are listed against it.
 */
#include "driver/one_library.h"

#include "driver/resolved_path.h"

#include <algorithm>
#include <dlfcn.h>
#include <link.h>
#include <vector>

namespace keldax {

namespace {

// The object that defines the function at `address`, null when none does.
const link_map *DefiningObject(const void *address)
{
    // dladdr1 returns 0 for an address in no loaded object, which counts as unbound.
    Dl_info info{};
    link_map *object = nullptr;
    return address && dladdr1(address, &info, reinterpret_cast<void **>(&object), RTLD_DL_LINKMAP) ? object
                                                                                                   : nullptr;
}

}  // namespace

std::string NotFromOneLibrary(const BoundFunctions &functions)
{
    std::vector<const link_map *> objects;
    for (const BoundFunction &function : functions)
        objects.push_back(DefiningObject(function.address));
    link_map *first = nullptr;
    if (void *program = dlopen(nullptr, RTLD_LAZY))
        dlinfo(program, RTLD_DI_LINKMAP, &first);
    // If A and B each define some of the functions, the one earlier in the link map is meant, even
    // when more of them came from the other.
    const link_map *meant = first;
    while (meant && std::find(objects.begin(), objects.end(), meant) == objects.end())
        meant = meant->l_next;
    if (!meant)
        return {};
    std::string missing;
    for (std::size_t i = 0; i < functions.size(); ++i)
        if (objects[i] != meant)
            missing += (missing.empty() ? "" : ", ") + std::string(functions[i].name);
    if (missing.empty())
        return {};
    return ResolvedPath(meant->l_name) + ": does not define " + missing;
}

}  // namespace keldax
