#include "driver/driver_loader.h"

#include "driver/driver_identity.h"
#include "driver/keldax_functions.h"
#include "driver/one_library.h"
#include "driver/resolved_path.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace keldax {

namespace {

constexpr const char *LibraryName = "libkeldax.so";

// The ELF machine a file was built for, 0 when it is not an ELF file.
unsigned ELFMachine(const char *path)
{
    unsigned char header[20] = {};
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return 0;
    const bool whole = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!whole || std::memcmp(header, ELFMAG, SELFMAG) != 0)
        return 0;
    return header[EI_DATA] == ELFDATA2MSB ? unsigned(header[18]) << 8 | header[19]
                                          : unsigned(header[19]) << 8 | header[18];
}

// The files of the library's name in the directories the loader searches,
// in its order: LD_LIBRARY_PATH, RUNPATH, the system's. ld.so.cache is not
// among them: a library found only through it is named as the loader names it.
std::vector<std::string> Candidates()
{
    std::vector<std::string> found;
    void *program = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size{};
    if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return found;
    std::vector<char> buffer(size.dls_size);
    auto *paths = reinterpret_cast<Dl_serinfo *>(buffer.data());
    *paths = size;
    if (dlinfo(program, RTLD_DI_SERINFO, paths) != 0)
        return found;
    for (unsigned i = 0; i < paths->dls_cnt; ++i) {
        const std::string candidate = std::string(paths->dls_serpath[i].dls_name) + "/" + LibraryName;
        if (access(candidate.c_str(), F_OK) == 0)
            found.push_back(candidate);
    }
    return found;
}

bool SameFile(const std::string &a, const std::string &b)
{
    struct stat first {}, second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

// Why the file cannot serve as the driver library, in one line naming it;
// empty when it loads.
std::string WhyNot(const std::string &file)
{
    if (void *library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        dlclose(library);
        return {};
    }
    std::string reason = dlerror();
    if (reason.rfind(file + ": ", 0) == 0)
        reason.erase(0, file.size() + 2);
    // The loader gives a file built for another machine as not there.
    const unsigned machine = ELFMachine(file.c_str()), ours = ELFMachine("/proc/self/exe");
    if (machine != 0 && machine != ours)
        reason = "built for another machine (ELF machine " + std::to_string(machine) + ", this program's is "
                 + std::to_string(ours) + ")";
    return ResolvedPath(file) + ": " + reason;
}

// The loader passes over a file it cannot use and takes the next one of the
// name, ours perhaps; the first file of the name in its search is the one
// meant. Why that file cannot serve, when it is not the one loaded; empty
// when it serves, or when the one loaded came through ld.so.cache, whose
// place in the search is not known here.
std::string FirstPassedOver(const std::vector<std::string> &candidates, const std::string &loaded)
{
    const auto isLoaded = [&](const std::string &candidate) { return SameFile(candidate, loaded); };
    if (candidates.empty() || (!loaded.empty() && std::none_of(candidates.begin(), candidates.end(), isLoaded))
        || isLoaded(candidates.front()))
        return {};
    return WhyNot(candidates.front());
}

// Binds `bound`; why the driver library cannot serve, as LoadDriverLibrary
// says it, empty when it serves.
std::string WhyNotLoaded(Driver &bound)
{
    void *library = dlopen(LibraryName, RTLD_NOW | RTLD_GLOBAL);
    const std::string loaderSays = library ? std::string() : dlerror();
    link_map *loaded = nullptr;
    if (library)
        dlinfo(library, RTLD_DI_LINKMAP, &loaded);
    const std::vector<std::string> candidates = Candidates();
    if (std::string why = FirstPassedOver(candidates, loaded ? loaded->l_name : ""); !why.empty())
        return why;
    if (!library) {
        // A sanitizer's dlopen searches as if called from the sanitizer's
        // library, without this program's RUNPATH; the first file of the
        // search, which serves, is then taken by its path.
        if (candidates.empty() || !(library = dlopen(candidates.front().c_str(), RTLD_NOW | RTLD_GLOBAL)))
            return loaderSays;
        dlinfo(library, RTLD_DI_LINKMAP, &loaded);
    }
    const BoundFunctions bindings = Bind(bound, [](const char *name) { return dlsym(RTLD_DEFAULT, name); });
    if (std::string why = NotFromOneLibrary(bindings); !why.empty())
        return why;
    // The library loaded must serve too, also when a forwarder in front of
    // it (the recorder) is the one bound.
    std::string missing;
    for (const BoundFunction &binding : bindings)
        if (!dlsym(library, binding.name))
            missing += (missing.empty() ? "" : ", ") + std::string(binding.name);
    if (!missing.empty())
        return ResolvedPath(loaded->l_name) + ": does not define " + missing;
    // And the driver behind such a forwarder.
    const auto behind = reinterpret_cast<const char *(*)()>(dlsym(RTLD_DEFAULT, ForwardedUnfitSymbol));
    return behind ? behind() : "";
}

}  // namespace

LoadedDriver LoadDriverLibrary()
{
    Driver bound;
    std::string why = WhyNotLoaded(bound);
    if (why.empty())
        return {bound, {}};
    if (void *refused = dlsym(RTLD_DEFAULT, RefusedDriverSymbol))
        reinterpret_cast<void (*)(const char *)>(refused)(why.c_str());
    return {std::nullopt, why};
}

}  // namespace keldax
