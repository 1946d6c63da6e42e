// A recording of driver calls (driver/keldax_recording.h) read for replay:
// the cards it saw, and per kind of call the answers in recorded order.
#pragma once

#include "sim/bank_config.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace ksim {

// A port or register access: the function, its card (or port) and offset,
// the value written (writes) and what it returned.
struct RecordedAccess {
    std::string function;
    std::int32_t target = 0;  // card, or port for InPortB/OutPortB
    std::int32_t offset = 0;
    std::int32_t value = 0;
    std::int32_t result = 0;
    int line = 0;
};

struct RecordedWait {
    std::int32_t groups = 0;
    std::int32_t result = 0;
    int error = 0;                   // errno when result is 0
    std::vector<std::uint8_t> data;  // groups x 3 bytes when result is nonzero
    std::chrono::nanoseconds duration{0};
    int line = 0;
};

// QueryCardInfo as first recorded for a card.
struct RecordedCard {
    std::int32_t result = 0;
    std::int32_t deviceId = 0;
    std::int32_t base = 0;
    std::optional<std::int32_t> nameCapacity;
    std::optional<std::int32_t> nameSize;
    std::string name;
};

struct Recording {
    using AccessKey = std::tuple<std::string, std::int32_t, std::int32_t>;  // function, target, offset

    std::optional<std::int32_t> cardCount;  // the first GetNumCards
    std::map<std::int32_t, RecordedCard> cards;
    std::map<AccessKey, std::deque<RecordedAccess>> reads;
    std::deque<RecordedAccess> writes;  // in recorded order, all cards and ports
    std::map<std::int32_t, std::deque<RecordedWait>> waits;  // per card
    int cutLine = 0;  // the last line's number when it had no line end and was left out

    // The bank the recording saw: its cards with their names, identifiers
    // and bases, and whether the system port said the legacy driver is there.
    BankConfig Bank() const;
};

// Reads `path`. False with a one-line `error` naming the line when the file
// is missing, is not JSON Lines, is of another format version, or was cut in
// its header. A last line cut short (no line end) is left out and named in
// `cutLine`: the lines before it are whole.
bool LoadRecording(const std::string &path, Recording &recording, std::string &error);

}  // namespace ksim
