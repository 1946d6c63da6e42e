/*
 * Asks realpath for the resolved path and falls back to the one given.
 */
#include "driver/resolved_path.h"

#include <climits>
#include <cstdlib>

namespace keldax {

std::string ResolvedPath(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

}  // namespace keldax
