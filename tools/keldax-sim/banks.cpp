#include "tools/keldax-sim/banks.h"

#include "driver/keldax_text.h"
#include "tools/keldax-sim/arguments.h"
#include "tools/keldax-sim/simulator.h"

#include <algorithm>
#include <cstdio>
#include <climits>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace ksimcmd {

using namespace ktools;

namespace {

std::vector<KSimBankInfo> LiveBanks()
{
    std::vector<KSimBankInfo> banks(16);
    for (;;) {
        const std::int32_t count = Sim().KSimLiveBanks(banks.data(), std::int32_t(banks.size()));
        // The count can exceed the room given. With 20 banks and room for 16, the list grows to 20
        // and is asked for again, until the count fits.
        if (std::size_t(count) <= banks.size()) {
            banks.resize(std::size_t(std::max(count, 0)));
            return banks;
        }
        banks.resize(std::size_t(count));  // more came meanwhile: again with room for them
    }
}

// The cards as KELDAX_SIM_BANK would give them: the bank's canonical cards
// without their names (each kind's own) and without the default "driver".
std::string Description(const KSimBankInfo &bank)
{
    std::string text;
    bool quoted = false;
    // Quoted names go first, because a comma inside one would split a card in two. For example,
    // cos2 "A, B", plain "C", driver becomes cos2 , plain , driver and in the end cos2,plain.
    for (const char c : std::string(bank.cards)) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            text += c;
    }
    std::string cards;
    std::size_t from = 0;
    // The bound includes the size itself, so an empty text makes one pass with an empty token and
    // ends as "none".
    while (from <= text.size()) {
        std::size_t comma = text.find(',', from);
        if (comma == std::string::npos)
            comma = text.size();
        std::string token = text.substr(from, comma - from);
        token.erase(std::remove(token.begin(), token.end(), ' '), token.end());
        if (!token.empty() && token != "driver")
            cards += (cards.empty() ? "" : ",") + token;
        from = comma + 1;
    }
    return cards.empty() ? "none" : cards;
}

// The program's file name (its comm is cut to 15 bytes), as a terminal
// may show it: the name is whatever its owner chose.
std::string ProgramName(std::int32_t pid)
{
    char path[PATH_MAX];
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = readlink(exe.c_str(), path, sizeof path - 1);
    if (length <= 0)
        return "?";
    const std::string file(path, std::size_t(length));
    return keldax::PrintableText(file.substr(file.rfind('/') + 1));
}

// Starts from the bank's total, which may be more than the listed slots hold, and takes `self` off
// where it is listed.
int OtherPrograms(const KSimBankInfo &bank, pid_t self)
{
    return bank.programCount - int(std::count(bank.programs, bank.programs + KSIM_BANK_PROGRAMS, self));
}

// "keldax_sample 4711, keldaxctl 4712", leaving out `self`.
std::string Programs(const KSimBankInfo &bank, pid_t self)
{
    std::string text;
    int shown = 0;
    for (int i = 0; i < std::min<int>(bank.programCount, KSIM_BANK_PROGRAMS); ++i) {
        if (bank.programs[i] == self)
            continue;
        text += (text.empty() ? "" : ", ") + ProgramName(bank.programs[i]) + ' ' + std::to_string(bank.programs[i]);
        ++shown;
    }
    // Programs beyond the listed slots have no pid to show, so they are only counted: 5 others
    // with 3 shown adds "and 2 more".
    if (const int more = OtherPrograms(bank, self) - shown; more > 0)
        text += " and " + std::to_string(more) + " more";
    return text;
}

// Shows the two largest units, cut and not rounded: 3725 seconds give "1h02m" and 90000 give
// "1d01h". A negative age shows as "-".
std::string Age(std::int64_t ns)
{
    if (ns < 0)
        return "-";
    const std::int64_t s = ns / 1000000000;
    char text[32];
    if (s < 60)
        std::snprintf(text, sizeof text, "%llds", static_cast<long long>(s));
    else if (s < 3600)
        std::snprintf(text, sizeof text, "%lldm%02llds", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    else if (s < 86400)
        std::snprintf(text, sizeof text, "%lldh%02lldm", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60));
    else
        std::snprintf(text, sizeof text, "%lldd%02lldh", static_cast<long long>(s / 86400),
                      static_cast<long long>(s / 3600 % 24));
    return text;
}

// Written as the user would set them, so the warning can be copied into an environment.
std::string Variables(const KSimBankInfo &bank)
{
    return std::string("KELDAX_SIM_BANK_NAME=") + bank.name + " KELDAX_SIM_BANK=" + Description(bank);
}

}  // namespace

int ShowBanks()
{
    const std::vector<KSimBankInfo> banks = LiveBanks();
    // The widths start at those of the headings "name" and "cards".
    std::size_t nameWidth = 4, cardsWidth = 5;
    for (const KSimBankInfo &bank : banks) {
        nameWidth = std::max(nameWidth, std::string(bank.name).size());
        cardsWidth = std::max(cardsWidth, Description(bank).size());
    }
    std::printf("%-*s  %-*s  %-6s  %s\n", int(nameWidth), "name", int(cardsWidth), "cards", "age", "programs");
    for (const KSimBankInfo &bank : banks) {
        const std::string programs = Programs(bank, getpid());
        std::printf("%-*s  %-*s  %-6s  %s\n", int(nameWidth), bank.name, int(cardsWidth), Description(bank).c_str(),
                    Age(bank.ageNs).c_str(), programs.empty() ? "none" : programs.c_str());
    }
    return ExitSuccess;
}

void SayWhenTheProgramsUseAnotherBank()
{
    // The first call has no buffer and gives the size to allocate; the second fills it.
    std::vector<char> file(std::size_t(Sim().KSimBankFile(nullptr, 0)));
    Sim().KSimBankFile(file.data(), std::int32_t(file.size()));
    const std::string mine(file.data());
    const pid_t self = getpid();
    const std::vector<KSimBankInfo> banks = LiveBanks();
    // Banks are matched by file, not by name, since two banks with different cards may share a
    // name.
    const auto own = std::find_if(banks.begin(), banks.end(), [&](const KSimBankInfo &b) { return mine == b.path; });
    // Another program is on our bank, so the settings agree and nothing is said.
    if (own != banks.end() && OtherPrograms(*own, self) > 0)
        return;
    // A bank of the same name first: the programs' cards differ from
    // keldax-sim's, the likelier slip.
    const auto usedBy = [&](bool sameName) {
        return std::find_if(banks.begin(), banks.end(), [&](const KSimBankInfo &b) {
            return mine != b.path && OtherPrograms(b, self) > 0 &&
                   (!sameName || (own != banks.end() && std::string_view(b.name) == own->name));
        });
    };
    auto used = usedBy(true);
    // Without a used bank of our name, or when ours is not in the list, any other used bank will
    // do. If there is none either, no program is running on a bank and the line would be noise.
    if (used == banks.end())
        used = usedBy(false);
    if (used == banks.end())
        return;
    const std::string here = own != banks.end() ? Variables(*own) : "KELDAX_SIM_BANK_NAME=private";
    std::fprintf(stderr, "keldax-sim: no program uses the bank this acts on (%s) while %s uses %s; set the same "
                         "to act on its cards (keldax-sim banks lists them)\n",
                 here.c_str(), Programs(*used, self).c_str(), Variables(*used).c_str());
}

}  // namespace ksimcmd
