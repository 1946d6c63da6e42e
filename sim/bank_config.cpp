/*
 * Turns a comma-separated bank description into a list of cards with their groups, base and rate.
 * ParseBank cuts the text at commas, trims each token and takes it as a word (none, nodriver) or
 * as a kind with an optional @base and :rate, whose numbers ParseHexBase and ParseRate check.
 * Bases are settled only once the whole text is read, so a card without one also avoids windows
 * named after it. The caller's bank is written only on success; on failure it keeps its contents
 * and `error` holds the reason.
 */
#include "sim/bank_config.h"

#include "sim/keldax_sim.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ksim {

namespace {

struct Kind {
    std::string_view word;
    int groups;
    const char *name;
};

// The error text in ParseBank lists these words again, and DeviceIdForGroups has a case for each
// nonzero group count; a new row needs both extended.
constexpr std::array<Kind, 6> kinds{{
    {"plain", 0, "KX-DIO96"},
    {"cos1", 1, "KX-DIO24S"},
    {"cos2", 2, "KX-DIO48S"},
    {"cos3", 3, "KX-DIO72S"},
    {"cos4", 4, "KX-DIO96S"},
    {"cos5", 5, "KX-DIO120S"},
}};

// The result is a view into the caller's text and lives no longer than that text.
std::string_view Trim(std::string_view s)
{
    // The cast matters: std::isspace is undefined for a negative char other than EOF.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Takes either letter case and an optional 0x. A bare "0x" keeps its prefix and then fails at the
// x. `value` is written only on success.
bool ParseHexBase(std::string_view text, std::int32_t &value)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty())
        return false;
    std::uint32_t v = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // The limit is tested after every digit, so v is at most FFFF before this step and cannot
        // overflow, however long the text is.
        v = v * 16 + std::uint32_t(digit);
        if (v > 0xFFFF)  // I/O port space
            return false;
    }
    value = std::int32_t(v);
    return true;
}

// Apart from the word storm only digits pass: a sign, a space or an empty text fails, so "cos1: 5"
// is refused.
bool ParseRate(std::string_view text, std::int32_t &value)
{
    if (EqualsIgnoringCase(text, "storm")) {
        value = kRateStorm;
        return true;
    }
    if (text.empty())
        return false;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        if (v > kMaxRate)
            return false;
    }
    value = std::int32_t(v);
    return true;
}

// The windows are half-open: bases exactly kPortWindow apart touch but do not overlap.
bool Overlaps(std::int32_t a, std::int32_t b)
{
    return a < b + kPortWindow && b < a + kPortWindow;
}

// Bases for cards given without one: the first window free of every other
// card's among 300, 340, 380, 3C0, 200, 240, 280, 2C0, then 400 upwards.
std::int32_t NextFreeBase(const std::vector<std::int32_t> &taken)
{
    // Negative entries are cards still waiting for a base, the one being placed among them; they
    // block nothing.
    auto isFree = [&](std::int32_t base) {
        return std::none_of(taken.begin(), taken.end(),
                            [base](std::int32_t t) { return t >= 0 && Overlaps(base, t); });
    };
    for (std::int32_t base : {0x300, 0x340, 0x380, 0x3C0, 0x200, 0x240, 0x280, 0x2C0})
        if (isFree(base))
            return base;
    for (std::int32_t base = 0x400;; base += kPortWindow)
        if (isFree(base))
            return base;
}

}  // namespace

// Any count outside 1 to 5, 0 included, gets the plain card's id.
std::int32_t DeviceIdForGroups(int groups)
{
    switch (groups) {
    case 1: return KSIM_DEVICE_COS1;
    case 2: return KSIM_DEVICE_COS2;
    case 3: return KSIM_DEVICE_COS3;
    case 4: return KSIM_DEVICE_COS4;
    case 5: return KSIM_DEVICE_COS5;
    default: return KSIM_DEVICE_PLAIN;
    }
}

BankConfig DefaultBank()
{
    BankConfig bank;
    bank.cards = {
        {2, 0x300, 0, "KX-DIO48S"},
        {1, 0x2A0, 0, "KX-DIO24S"},
        {0, 0x020, 0, "KX-DIO96"},
    };
    return bank;
}

bool ParseBank(std::string_view description, BankConfig &bank, std::string &error)
{
    // Blank text has to be caught here, since the loop below would report it as an empty entry.
    if (Trim(description).empty()) {
        bank = DefaultBank();
        return true;
    }

    BankConfig result;
    // Runs parallel to result.cards, one entry per card; none and nodriver add to neither.
    std::vector<std::int32_t> bases;  // -1 until assigned
    bool sawNone = false;
    std::string_view rest = description;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view token = Trim(rest.substr(0, comma));
        const std::string shown(token);
        // A trailing comma ends up here too: "cos1," leaves an empty last token.
        if (token.empty()) {
            error = "empty entry between commas";
            return false;
        }
        if (EqualsIgnoringCase(token, "none")) {
            sawNone = true;
        } else if (EqualsIgnoringCase(token, "nodriver")) {
            result.legacyDriverPresent = false;
        } else {
            std::string_view kindText = token;
            std::string_view baseText, rateText;
            // The flags tell a missing part from an empty one: "cos1" gets a base chosen for it,
            // while "cos1@" is an error.
            bool hasBase = false, hasRate = false;
            // The rate is cut off before the base, which fixes their order: "cos2@300:50" splits
            // into cos2, 300 and 50, but "cos2:50@300" gives the rate text "50@300" and fails.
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
            const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const Kind &k) {
                return EqualsIgnoringCase(kindText, k.word);
            });
            if (kind == kinds.end()) {
                error = "\"" + shown + "\": card kind must be plain, cos1, cos2, cos3, cos4 or cos5"
                        " (or the word none or nodriver)";
                return false;
            }
            CardConfig card;
            card.groups = kind->groups;
            card.name = kind->name;
            std::int32_t base = -1;
            if (hasBase && !ParseHexBase(baseText, base)) {
                error = "\"" + shown + "\": base after @ must be hexadecimal 0 to FFFF";
                return false;
            }
            if (hasRate && !ParseRate(rateText, card.rate)) {
                error = "\"" + shown + "\": rate after : must be a whole number of changes per"
                        " second up to 1000000, or storm";
                return false;
            }
            // Only a nonzero rate is refused, so "plain:0" passes.
            if (card.groups == 0 && card.rate != 0) {
                error = "\"" + shown + "\": a plain card has no change-of-state inputs, so no rate";
                return false;
            }
            if (result.cards.size() == kMaxCards) {
                error = "more than " + std::to_string(kMaxCards) + " cards";
                return false;
            }
            result.cards.push_back(card);
            bases.push_back(base);
        }
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }

    // Checked after the loop because none may stand before or after the cards. "none,nodriver" is
    // valid: no cards and no legacy driver.
    if (sawNone && !result.cards.empty()) {
        error = "none (no cards) cannot be combined with cards";
        return false;
    }
    if (result.cards.empty() && !sawNone) {
        // Only nodriver was given: the default cards without the legacy driver.
        result.cards = DefaultBank().cards;
    } else {
        // Each chosen base is stored before the next card is placed, so later cards avoid it. For
        // "cos1,cos2@300,cos3" the first card finds 300 taken and gets 340, and the third gets
        // 380.
        for (std::size_t i = 0; i < result.cards.size(); ++i) {
            if (bases[i] < 0)
                bases[i] = NextFreeBase(bases);
            result.cards[i].base = bases[i];
        }
    }
    bank = std::move(result);
    return true;
}

}  // namespace ksim
