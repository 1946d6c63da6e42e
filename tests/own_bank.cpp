// Every test program runs on a simulated bank of its own, named after it,
// also when started by hand: a test must neither see nor disturb the bank
// of the programs at a desk, nor another test's. CTest sets the same name
// (tests/CMakeLists.txt); a name already set is kept.
#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

const bool ownBank = [] {
    const std::string name = std::string("test-") + program_invocation_short_name;
    return setenv("KELDAX_SIM_BANK_NAME", name.c_str(), 0) == 0;
}();

}  // namespace
