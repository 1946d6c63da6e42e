// Every test program runs on simulated banks of its own run: named after it
// (CTest gives test-MARK-NAME, tests/CMakeLists.txt; by hand test-NAME) and
// after this run, so that no program at a desk, no other test and no orphan
// of an earlier run that hung in the same build folder shares one. The
// programs a test starts inherit the name; a test that shares a bank with
// another program names it from this one.
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const bool ownBank = [] {
    const char *given = std::getenv("KELDAX_SIM_BANK_NAME");
    const std::string name = given && *given ? given : std::string("test-") + program_invocation_short_name;
    std::uint32_t run = 0;
    if (getrandom(&run, sizeof run, 0) != sizeof run)
        run = std::uint32_t(getpid());
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", unsigned(run));
    return setenv("KELDAX_SIM_BANK_NAME", (name + suffix).c_str(), 1) == 0;
}();

}  // namespace
