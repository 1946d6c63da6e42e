// A library's path as a person should see it, every link followed: the same
// file is named the same way by the loader, the identity and the recorder.
#pragma once

#include <string>

namespace keldax {

// `path` with symbolic links, "." and ".." resolved; `path` itself when it
// cannot be (a file gone since it was loaded).
std::string ResolvedPath(const std::string &path);

}  // namespace keldax
