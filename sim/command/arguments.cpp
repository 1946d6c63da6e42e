/*
 * Turns command-line words into card numbers, data bytes and rates, or throws an error that
 * carries the exit status. Decimal numbers share one digit-by-digit parser, which leaves the
 * wording of errors to its callers. The card check alone looks beyond the text, asking GetNumCards
 * for the size of the bank.
 */
#include "sim/command/arguments.h"

#include "driver/keldax.h"
#include "sim/keldax_sim.h"

#include <cctype>

namespace ksimcmd {

namespace {

constexpr std::int32_t MaxRate = 1000000;

bool Decimal(const std::string &text, std::int64_t limit, std::int64_t &value)
{
    // Seven characters keep value at or below 9999999, so it cannot overflow before the limit
    // check. Leading zeros count, so "00000012" fails.
    if (text.empty() || text.size() > 7)
        return false;
    value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + (c - '0');
    }
    return value <= limit;
}

}  // namespace

std::int32_t ParseCard(const std::string &text)
{
    std::int64_t card = 0;
    if (!Decimal(text, 1000000, card))
        throw UsageError("'" + text + "' is not a card number; see keldax-sim show");
    const std::int32_t count = GetNumCards();
    // Cards count from 0: in a bank of 2, "1" passes and "2" is a card error.
    if (card >= count)
        throw CommandError(ExitCardError, "no card " + text + ": the bank has " + std::to_string(count) +
                                              (count == 1 ? " card" : " cards"));
    return std::int32_t(card);
}

std::vector<std::uint8_t> ParseData(const std::vector<std::string> &texts)
{
    std::vector<std::uint8_t> bytes;
    for (const std::string &text : texts) {
        std::size_t used = 0;
        unsigned long value = 0;
        // stoul would also take leading space or a sign, hence the check of the first character.
        // "4g" and "0x" get past it, but parsing stops with used at 1, not 2.
        const bool hex = !text.empty() && text.size() <= 2 && std::isxdigit(static_cast<unsigned char>(text[0]));
        if (hex)
            value = std::stoul(text, &used, 16);
        if (!hex || used != text.size())
            throw UsageError("data byte '" + text + "' is not one or two hex digits (0-9, A-F, no prefix)");
        bytes.push_back(std::uint8_t(value));
    }
    return bytes;
}

std::int32_t ParseRate(const std::string &text)
{
    if (text == "storm")
        return KSIM_STORM;
    std::int64_t rate = 0;
    if (!Decimal(text, MaxRate, rate))
        throw UsageError("rate '" + text + "' is not 0 to " + std::to_string(MaxRate) + " per second or 'storm'");
    return std::int32_t(rate);
}

}  // namespace ksimcmd
