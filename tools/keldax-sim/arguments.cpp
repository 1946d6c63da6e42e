#include "tools/keldax-sim/arguments.h"

#include "driver/keldax.h"
#include "driver/keldax_digits.h"
#include "driver/keldax_text.h"
#include "tools/keldax-sim/simulator.h"

#include <optional>
#include <string_view>

namespace ksimcmd {

using namespace ktools;

namespace {

// The strict reader of every machine-read number (driver/keldax_digits.h).
bool Number(const std::string &text, int base, std::int64_t limit, std::int64_t &value)
{
    // `limit` must not be negative, as it is compared unsigned; `value` is written only on
    // success.
    const std::optional<std::uint64_t> read = keldax::ReadDigits(std::string_view(text), base, std::uint64_t(limit));
    if (!read || *read > std::uint64_t(limit))
        return false;
    value = std::int64_t(*read);
    return true;
}

}  // namespace

std::int32_t ParseCard(const std::string &text)
{
    std::int64_t card = 0;
    if (!Number(text, 10, 1000000, card))
        throw UsageError("'" + keldax::PrintableText(text) + "' is not a card number; see keldax-sim show");
    const std::int32_t count = Sim().GetNumCards();
    if (card >= count)
        throw CommandError(ExitCardError, "no card " + text + ": the bank has " + std::to_string(count) +
                                              (count == 1 ? " card" : " cards"));
    return std::int32_t(card);
}

std::vector<std::uint8_t> ParseData(const std::vector<std::string> &texts)
{
    std::vector<std::uint8_t> bytes;
    for (const std::string &text : texts) {
        std::int64_t value = 0;
        if (text.size() > 2 || !Number(text, 16, 0xFF, value))
            throw UsageError("data byte '" + keldax::PrintableText(text) +
                             "' is not one or two hex digits (0-9, A-F, no prefix)");
        bytes.push_back(std::uint8_t(value));
    }
    return bytes;
}

std::int32_t ParseRate(const std::string &text)
{
    if (text == "storm")
        return KSIM_STORM;
    std::int64_t rate = 0;
    if (!Number(text, 10, KSIM_MAX_RATE, rate))
        throw UsageError("rate '" + keldax::PrintableText(text) + "' is not 0 to " + std::to_string(KSIM_MAX_RATE) +
                         " per second or 'storm'");
    return std::int32_t(rate);
}

}  // namespace ksimcmd
