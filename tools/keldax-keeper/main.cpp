// keldax-keeper: the keeper of one shared simulated bank
// (sim/bank/keeper_start.h). libkeldax.so starts it from its own folder, as
//
//     keldax-keeper BANK-FILE
//
// with the bank's file open on descriptor 3, standard streams on /dev/null,
// in /, in a session of its own; so ps names the bank it keeps. It is no
// command to run by hand.
#include "sim/bank/keeper_loop.h"
#include "startup/standard_descriptors.h"
#include "tools/common/program_text.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bank's file as the starting program had it open.
constexpr int StartedFile = 3;

const ktools::ProgramText Program{"keldax-keeper", "BANK-FILE", ""};

}  // namespace

int main(int argc, char **argv)
{
    kstartup::GuardStandardDescriptors();
    struct stat started{};
    if (argc != 2 || fstat(StartedFile, &started) != 0)
        return ktools::SayError(Program,
                                ktools::UsageError("libkeldax.so starts it, with BANK-FILE open on descriptor 3"));
    // The starting program waits for this first process only: the keeper
    // itself is adopted by init, and no program is left with a child of the
    // library to reap.
    const pid_t keeper = fork();
    if (keeper < 0)
        return ktools::SayError(Program, ktools::CardError(std::string("cannot fork: ") + std::strerror(errno)));
    if (keeper > 0)
        return 0;
    ksim::KeepBank(StartedFile, argv[1]);
    return 0;
}
