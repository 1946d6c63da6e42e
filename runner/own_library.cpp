#include "runner/own_library.h"

#include <climits>
#include <unistd.h>

namespace keldax {

std::string OwnLibrary(std::string_view fileName)
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    std::string folder(self, std::size_t(length));
    folder.erase(folder.rfind('/') + 1);
    const std::string name(fileName);
    for (const std::string &library : {folder + name, folder + KELDAX_BIN_TO_PRIVATE_LIBDIR "/" + name})
        if (access(library.c_str(), R_OK) == 0)
            return library;
    return {};
}

}  // namespace keldax
