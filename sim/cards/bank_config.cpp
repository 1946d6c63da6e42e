#include "sim/cards/bank_config.h"

#include "sim/cards/card_token.h"
#include "sim/cards/config_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace ksim {

namespace {

bool Overlaps(std::int32_t a, std::int32_t b)
{
    return a < b + PortWindow && b < a + PortWindow;
}

// Bases for cards given without one: the first window free of every other
// card's among 300, 340, 380, 3C0, 200, 240, 280, 2C0, then 400 upwards.
std::int32_t NextFreeBase(const std::vector<std::optional<std::int32_t>> &taken)
{
    auto isFree = [&](std::int32_t base) {
        return std::none_of(taken.begin(), taken.end(),
                            [base](const auto &t) { return t && Overlaps(base, *t); });
    };
    for (std::int32_t base : {0x300, 0x340, 0x380, 0x3C0, 0x200, 0x240, 0x280, 0x2C0})
        if (isFree(base))
            return base;
    for (std::int32_t base = 0x400;; base += PortWindow)
        if (isFree(base))
            return base;
}

// A card as an overlap names it: its token as given, and its ports.
// Built by appending: "literal" + string trips a false -Wrestrict in
// GCC 12's optimised builds.
std::string CardAndPorts(std::string_view token, std::int32_t base)
{
    char ports[32];
    std::snprintf(ports, sizeof ports, "\" (ports %X-%X)", unsigned(base), unsigned(base + PortWindow - 1));
    std::string text = "\"";
    text += token;
    text += ports;
    return text;
}

// Two cards answering one port cannot sit on one bus. `tokens` are the
// cards' tokens as given.
bool WindowsApart(const std::vector<CardConfig> &cards, const std::vector<std::string_view> &tokens,
                  std::string &error)
{
    for (std::size_t i = 0; i < cards.size(); ++i) {
        for (std::size_t j = i + 1; j < cards.size(); ++j) {
            if (!Overlaps(cards[i].base, cards[j].base))
                continue;
            error = CardAndPorts(tokens[i], cards[i].base);
            error += " and ";
            error += CardAndPorts(tokens[j], cards[j].base);
            error += " overlap: two cards cannot share I/O ports";
            return false;
        }
    }
    return true;
}

}  // namespace

BankConfig DefaultBank()
{
    BankConfig bank;
    bank.cards = {  // named as card_token.cpp names their kinds
        {2, 0x300, 0, "KX-DIO48S (simulated)"},
        {1, 0x2A0, 0, "KX-DIO24S (simulated)"},
        {0, 0x020, 0, "KX-DIO96 (simulated)"},
    };
    return bank;
}

bool ParseBank(std::string_view description, BankConfig &bank, std::string &error)
{
    if (Trim(description).empty()) {
        bank = DefaultBank();
        return true;
    }

    BankConfig result;
    std::vector<std::optional<std::int32_t>> bases;  // none until chosen
    std::vector<std::string_view> cardTokens;
    bool sawNone = false;
    std::string_view rest = description;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view token = Trim(rest.substr(0, comma));
        if (token.empty()) {
            error = "empty entry between commas";
            return false;
        }
        if (EqualsIgnoringCase(token, "none")) {
            sawNone = true;
        } else if (EqualsIgnoringCase(token, "nodriver")) {
            result.legacyDriverPresent = false;
        } else {
            CardToken parsed;
            if (!ParseCardToken(token, parsed, error))
                return false;
            if (result.cards.size() == std::size_t(keldax::MaxCards)) {
                error = "more than " + std::to_string(keldax::MaxCards) + " cards";
                return false;
            }
            result.cards.push_back(parsed.card);
            bases.push_back(parsed.base);
            cardTokens.push_back(token);
        }
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }

    if (sawNone && !result.cards.empty()) {
        error = "none (no cards) cannot be combined with cards";
        return false;
    }
    if (result.cards.empty() && !sawNone) {
        // Only nodriver was given: the default cards without the legacy driver.
        result.cards = DefaultBank().cards;
    } else {
        for (std::size_t i = 0; i < result.cards.size(); ++i) {
            if (!bases[i])
                bases[i] = NextFreeBase(bases);
            result.cards[i].base = *bases[i];
        }
        if (!WindowsApart(result.cards, cardTokens, error))
            return false;
    }
    bank = std::move(result);
    return true;
}

}  // namespace ksim
