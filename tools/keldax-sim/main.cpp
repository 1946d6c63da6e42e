// keldax-sim: the simulated card bank seen and driven from outside the
// programs that use it: shows it, moves a card's inputs, raises change-of-
// state interrupts and sets the generated changes. It is one more program
// on the bank: it opens the bank that KELDAX_SIM_BANK_NAME and
// KELDAX_SIM_BANK name, as every program does, always through our
// simulator (simulator.h), and says when the programs use another.
#include "driver/keldax_text.h"
#include "sim/cards/config_text.h"
#include "startup/standard_descriptors.h"
#include "tools/common/options.h"
#include "tools/keldax-sim/arguments.h"
#include "tools/keldax-sim/banks.h"
#include "tools/keldax-sim/show.h"
#include "tools/keldax-sim/simulator.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace ksimcmd;
using namespace ktools;

namespace {

const ktools::ProgramText Program{
    "keldax-sim", "[show | banks | set CARD BYTE... | irq CARD [BYTE...] | rate CARD RATE | stop [CARD]]",
    "Shows and drives the simulated KELDAX card bank the programs of this user share.\n"
    "\n"
    "  show            the bank's file and each card: rate, pending wait, interrupts\n"
    "                  delivered, input ports\n"
    "  banks           this user's banks: name, cards, age, the programs using each\n"
    "  set             sets the card's input ports, group after group (ports A, B, C);\n"
    "                  on a COS card a change raises a change-of-state interrupt\n"
    "  irq             raises a change-of-state interrupt, setting the data first if given\n"
    "  rate            generated input changes per second, 'storm', or 0 to stop\n"
    "  stop            stops the generated changes of the card, or of every card\n"
    "\n"
    "BYTE: one or two hex digits. The bank: KELDAX_SIM_BANK_NAME and KELDAX_SIM_BANK,\n"
    "as for every program (see keldax-sim(1)); a line says when no program uses it\n"
    "while one uses another bank. Only our simulated cards, whatever LD_LIBRARY_PATH.\n"
    "Exit status: 0 done, 1 no such card or output not written, 2 usage error.\n"};

void NeedArguments(const std::vector<std::string> &args, std::size_t least, std::size_t most)
{
    const std::size_t given = args.size() - 1;
    if (given < least || given > most)
        throw UsageError(args[0] + " takes " + std::to_string(least) +
                         (least == most ? "" : " to " + std::to_string(most)) + " argument(s), " +
                         std::to_string(given) + " given");
}

bool IsPlain(std::int32_t card)
{
    std::int32_t deviceId = 0, base = 0, nameSize = 0;
    Sim().QueryCardInfo(card, &deviceId, &base, &nameSize, nullptr);
    return deviceId == KSIM_DEVICE_PLAIN;
}

// The command's arguments beyond the card, checked before the bank is
// opened: a wrong command line touches no bank.
struct Request {
    std::vector<std::uint8_t> data;  // set, irq
    std::int32_t rate = 0;           // rate
};

Request CheckArguments(const std::vector<std::string> &args)
{
    const std::string &command = args[0];
    Request request;
    if (command == "show") {
        NeedArguments(args, 0, 0);
    } else if (command == "set" || command == "irq") {
        NeedArguments(args, command == "set" ? 2 : 1, 1000);
        request.data = ParseData({args.begin() + 2, args.end()});
    } else if (command == "rate") {
        NeedArguments(args, 2, 2);
        request.rate = ParseRate(args[2]);
    } else if (command == "stop") {
        NeedArguments(args, 0, 1);
    } else {
        throw UsageError("unknown command '" + keldax::PrintableText(command) + "'");
    }
    return request;
}

int Run(std::vector<std::string> args)
{
    if (args.empty())
        args.emplace_back("show");
    const std::string &command = args[0];
    if (command == "banks") {
        NeedArguments(args, 0, 0);
        return ShowBanks();
    }
    const Request request = CheckArguments(args);
    // A replay's cards answer from its recording, in the replaying program
    // alone: there is no bank to move, and the recorded interrupts come
    // as recorded.
    if (const char *bank = std::getenv("KELDAX_SIM_BANK"); bank && ksim::NamesReplay(bank)) {
        std::fprintf(stderr, "keldax-sim: KELDAX_SIM_BANK replays a recording, which answers the replaying program "
                             "alone: nothing to %s\n", command == "show" ? "show" : "move");
        return ExitSuccess;
    }
    // Without a shared bank (private, or one the library said it could not
    // have) keldax-sim would show or move cards no other program has.
    if (Sim().KSimBankFile(nullptr, 0) <= 1)
        throw CommandError(ExitCardError, "no shared bank to " + std::string(command == "show" ? "show" : "move") +
                                              ": this program has a bank of its own");
    SayWhenTheProgramsUseAnotherBank();
    if (command == "show")
        return Show();
    if (command == "stop") {
        if (args.size() == 2) {
            Sim().KSimSetAutoIRQ(ParseCard(args[1]), 0);
        } else {
            for (std::int32_t card = 0; card < Sim().GetNumCards(); ++card)
                Sim().KSimSetAutoIRQ(card, 0);
        }
        return ExitSuccess;
    }
    const std::int32_t card = ParseCard(args[1]);
    const auto length = std::int32_t(request.data.size());
    if (command == "set") {
        Sim().KSimSetInputs(card, request.data.data(), length);
    } else if (command == "irq") {
        if (IsPlain(card))
            throw CommandError(ExitCardError, "card " + args[1] + " is a plain card: it has no interrupts");
        Sim().KSimInjectIRQ(card, request.data.data(), length);
    } else {
        if (request.rate == KSIM_STORM && IsPlain(card))
            throw CommandError(ExitCardError, "card " + args[1] + " is a plain card: it has no waits to pace a storm");
        Sim().KSimSetAutoIRQ(card, request.rate);
    }
    return ExitSuccess;
}

// What could not be written is not done: a full disk or /dev/full ends in
// status 1, as for keldaxctl.
int OutputWritten(int status)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    std::fprintf(stderr, "keldax-sim: cannot write standard output: %s\n",
                 std::strerror(errno ? errno : EIO));
    return ExitCardError;
}

}  // namespace

int main(int argc, char *argv[])
{
    kstartup::GuardStandardDescriptors();
    int status = 0;
    const std::optional<int> at = ktools::Options(Program).Parse(argc, argv, status);
    if (!at)
        return status;
    try {
        return OutputWritten(Run({argv + *at, argv + argc}));
    } catch (const CommandError &error) {
        return OutputWritten(ktools::SayError(Program, error));
    }
}
