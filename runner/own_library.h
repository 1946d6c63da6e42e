// Where a program of ours finds a library of ours by its own path, whatever
// LD_LIBRARY_PATH and LD_PRELOAD say: beside the program in the build tree,
// in the private directory when installed.
#pragma once

#include <string>
#include <string_view>

namespace keldax {

// The library's absolute path, or empty when neither place has it.
std::string OwnLibrary(std::string_view fileName);

}  // namespace keldax
