/*
 * Turns one card token of a bank config into a CardToken. The text is cut at the colon for the
 * rate and then at the @ for the base, and what remains is looked up as the kind, which supplies
 * the groups and the name. The result is built in a local and moved out once every part has
 * passed, so a failed parse sets the error text and leaves the caller's CardToken as it was.
 */
#include "sim/cards/card_token.h"

#include "driver/keldax_digits.h"
#include "sim/cards/config_text.h"

#include <algorithm>
#include <array>

namespace ksim {

namespace {

struct Kind {
    std::string_view word;
    int groups;
    const char *name;
};

// Each name says "(simulated)": the window shows the names the driver
// reports, so that is where a person sees that these cards are not real.
constexpr std::array<Kind, 6> Kinds{{
    {"plain", 0, "KX-DIO96 (simulated)"},
    {"cos1", 1, "KX-DIO24S (simulated)"},
    {"cos2", 2, "KX-DIO48S (simulated)"},
    {"cos3", 3, "KX-DIO72S (simulated)"},
    {"cos4", 4, "KX-DIO96S (simulated)"},
    {"cos5", 5, "KX-DIO120S (simulated)"},
}};

constexpr std::uint32_t MaxPort = 0xFFFF;  // I/O port space

bool ParseHexBase(std::string_view text, std::int32_t &value)
{
    const std::optional<std::uint64_t> v = keldax::ReadHex(text, MaxPort);
    // The limit is checked before the cast, so the value fits a signed 32-bit port.
    if (!v || *v > MaxPort)
        return false;
    value = std::int32_t(*v);
    return true;
}

bool ParseRate(std::string_view text, std::int32_t &value)
{
    if (EqualsIgnoringCase(text, "storm")) {
        value = RateStorm;
        return true;
    }
    const std::optional<std::uint64_t> v = keldax::ReadDigits(text, 10, MaxRate);
    if (!v || *v > MaxRate)
        return false;
    value = std::int32_t(*v);
    return true;
}

}  // namespace

bool ParseCardToken(std::string_view token, CardToken &parsed, std::string &error)
{
    const std::string shown(token);
    std::string_view kindText = token;
    std::string_view baseText, rateText;
    // These tell an empty part from an absent one: "cos1@" has a base to parse, although its text
    // is empty, while "cos1" has none.
    bool hasBase = false, hasRate = false;
    // "cos2@300:50" gives the rate "50" here and leaves "cos2@300", which the next step cuts into
    // "300" and "cos2". An @ after the colon stays in the rate text and is not taken for a base.
    if (const std::size_t colon = kindText.find(':'); colon != std::string_view::npos) {
        rateText = kindText.substr(colon + 1);
        kindText = kindText.substr(0, colon);
        hasRate = true;
    }
    if (const std::size_t at = kindText.find('@'); at != std::string_view::npos) {
        baseText = kindText.substr(at + 1);
        kindText = kindText.substr(0, at);
        hasBase = true;
    }
    const auto kind = std::find_if(Kinds.begin(), Kinds.end(),
                                   [&](const Kind &k) { return EqualsIgnoringCase(kindText, k.word); });
    if (kind == Kinds.end()) {
        error = "\"" + shown + "\": card kind must be plain, cos1, cos2, cos3, cos4 or cos5"
                " (or the word none or nodriver)";
        return false;
    }
    CardToken result;
    result.card.groups = kind->groups;
    result.card.name = kind->name;
    if (hasBase) {
        std::int32_t base = 0;
        if (!ParseHexBase(baseText, base)) {
            error = "\"" + shown + "\": base after @ must be hexadecimal 0 to FFFF";
            return false;
        }
        result.base = base;
    }
    // Without a rate part the card keeps rate 0, so generated changes are off.
    if (hasRate && !ParseRate(rateText, result.card.rate)) {
        error = "\"" + shown + "\": rate after : must be a whole number of changes per second up to " +
                std::to_string(MaxRate) + ", or storm";
        return false;
    }
    // Card::Wait makes storm changes only on a card with COS groups, so the pair would generate
    // nothing.
    if (result.card.groups == 0 && result.card.rate == RateStorm) {
        error = "\"" + shown + "\": a plain card has no interrupts, so no waits to pace a storm;"
                " give it a rate in changes per second";
        return false;
    }
    parsed = std::move(result);
    return true;
}

}  // namespace ksim
