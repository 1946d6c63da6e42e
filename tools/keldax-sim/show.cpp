#include "tools/keldax-sim/show.h"

#include "driver/cos_cards.h"
#include "driver/keldax_registers.h"
#include "driver/keldax_text.h"
#include "tools/keldax-sim/arguments.h"
#include "tools/keldax-sim/simulator.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ksimcmd {

using namespace ktools;

namespace {

constexpr int NameRoom = 1024;
constexpr int PlainGroups = 4;  // a plain card's data ports, laid out as groups

// A card's kind as KELDAX_SIM_BANK spells it, and its COS groups.
std::string Kind(std::int32_t deviceId, int &groups)
{
    groups = keldax::COSGroupsOf(deviceId);
    return groups != 0 ? "cos" + std::to_string(groups) : "plain";
}

// KSIM_STORM is a marker, not a number of changes, so it is shown as the word the rate command
// takes.
std::string Rate(std::int32_t rate)
{
    return rate == KSIM_STORM ? "storm" : std::to_string(rate);
}

// Reads three ports for each group, as two hex digits each: a cos2 card shows 6 bytes, and a plain
// one 4 times 3, so 12.
std::string Inputs(std::int32_t card, int groups)
{
    std::string text;
    for (int g = 0; g < (groups > 0 ? groups : PlainGroups); ++g) {
        for (int p = 0; p < 3; ++p) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02X", unsigned(Sim().RelInPortB(card, keldax::COSGroupPort(g, p))));
            text += text.empty() ? "" : " ";
            text += byte;
        }
    }
    return text;
}

}  // namespace

int Show()
{
    std::vector<char> path(std::size_t(Sim().KSimBankFile(nullptr, 0)));
    Sim().KSimBankFile(path.data(), std::int32_t(path.size()));
    std::printf("bank: %s\n", keldax::PrintableText(path.data()).c_str());
    const bool driverAbsent = Sim().InPortB(keldax::SystemPort) == keldax::LegacyDriverAbsent;
    std::printf("legacy driver: %s\n", driverAbsent ? "absent" : "present");
    const std::int32_t count = Sim().GetNumCards();
    std::printf("%-4s %-24s %-5s %-4s %-6s %-7s %-10s %s\n", "card", "name", "kind", "base", "rate", "waiting",
                "delivered", "inputs");
    for (std::int32_t card = 0; card < count; ++card) {
        std::int32_t deviceId = 0, base = 0, size = NameRoom;
        std::vector<char> name(NameRoom, '\0');
        Sim().QueryCardInfo(card, &deviceId, &base, &size, name.data());
        int groups = 0;
        const std::string kind = Kind(deviceId, groups);
        std::printf("%-4d %-24s %-5s %-4X %-6s %-7s %-10lld %s\n", int(card),
                    keldax::PrintableName(name.data()).c_str(), kind.c_str(), unsigned(base),
                    Rate(Sim().KSimAutoIRQRate(card)).c_str(), Sim().KSimPendingWaits(card) ? "yes" : "no",
                    static_cast<long long>(Sim().KSimIRQsDelivered(card)), Inputs(card, groups).c_str());
    }
    return ExitSuccess;
}

}  // namespace ksimcmd
