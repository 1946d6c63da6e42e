// A recording of driver calls (recording/keldax_recording.h) read for replay:
// one process's calls, the cards it saw, its calls in recorded order, and
// its waits in recorded order per card.
#pragma once

#include "sim/cards/bank_config.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ksim {

// A call the replay answers in recorded order: GetNumCards, a port or
// register access, AbortRequest. The function, its card (or port) and
// offset, the value written (writes) and what it returned.
struct RecordedAccess {
    std::string function;
    std::int32_t target = 0;  // card, or port for InPortB/OutPortB
    std::int32_t offset = 0;
    std::int32_t value = 0;
    std::int32_t result = 0;
    int line = 0;

    // The call as the replay names it (AccessText, "GetNumCards()",
    // "AbortRequest(card 0)").
    std::string Text() const;
    // The same call with the same arguments.
    bool Same(const RecordedAccess &other) const
    {
        return function == other.function && target == other.target && offset == other.offset && value == other.value;
    }
};

struct RecordedWait {
    std::int32_t groups = 0;
    std::int32_t result = 0;
    int error = 0;  // errno when result is 0
    std::optional<std::vector<std::uint8_t>> data;  // groups x 3 bytes, when recorded
    std::chrono::nanoseconds duration{0};
    int line = 0;
};

// QueryCardInfo as first recorded for a card; an out the call did not ask
// for is not there.
struct RecordedCard {
    std::int32_t result = 0;
    std::optional<std::int32_t> deviceId;
    std::optional<std::int32_t> base;
    std::optional<std::int32_t> nameCapacity;
    std::optional<std::int32_t> nameSize;
    std::optional<std::string> name;
    int line = 0;
};

// Where a recording's calls stand: how many, and the first one's line and
// text ("line" 0 and no text when there are none).
struct CallsLeft {
    int count = 0;
    int line = 0;
    std::string first;

    // Takes in a call at `line`: the earliest stays the first.
    void Add(int line, const std::string &text);
};

struct Recording {
    // Every call but QueryCardInfo and the waits, in the order the process
    // made them, whichever of its threads made them.
    std::deque<RecordedAccess> calls;
    std::map<std::int32_t, RecordedCard> cards;
    // In recorded order per card: a wait's place among the other calls is
    // its worker's, not the program's order.
    std::map<std::int32_t, std::deque<RecordedWait>> waits;
    int cutLine = 0;  // the last line's number when it had no line end and was left out
    std::optional<std::int32_t> pid;  // the process, when the file names it
    int headerLine = 0;  // its first line
    int lastLine = 0;    // its last call's line
    int fileLines = 0;   // the lines of the file, also when the process was not found
    CallsLeft later;     // the calls of the processes whose header comes after its own

    // The calls not replayed yet: every one but QueryCardInfo, which is
    // answered whenever asked.
    CallsLeft Unreplayed() const;

    // The bank the recording saw: the cards its QueryCardInfo lines answer
    // for (none made up beyond them), and whether the system port said the
    // legacy driver is there.
    BankConfig Bank() const;
};

// Which recorded process to replay: the one of this pid, else the one whose
// header comes `turn`th (from 0), else the first.
struct ProcessChoice {
    std::optional<std::int32_t> pid;
    std::optional<int> turn;
};

// Reads the chosen process's calls from `path`. False with a one-line
// `error` naming the line when the file cannot be read or holds a line that
// would replay wrongly, or naming the processes it holds when the choice
// is not one of them.
bool LoadRecording(const std::string &path, const ProcessChoice &choice, Recording &recording,
                   std::string &error);

// A call as the replay names it: "RelInPortB(card 0, offset 0x10)",
// "OutPortB(port 0x61, value 0x1)", "COSWaitForIRQ(card 0, groups 2)".
std::string AccessText(std::string_view function, std::int32_t target, std::int32_t offset,
                       std::optional<std::int32_t> value);
std::string WaitText(std::int32_t card, std::int32_t groups);

}  // namespace ksim
