// What a recording holds, gathered line by line for keldax-recording: its
// processes with their headers and times, the cards its QueryCardInfo lines
// answer for, calls per kind, the registers and ports it touched, waits by
// how they ended, and what a replay would lack.
#pragma once

#include "recording/recording_reader.h"

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace krecording {

using keldax::recording::RecordedCall;
using keldax::recording::RecordedHeader;
using keldax::recording::RecordingEnd;

class RecordingSummary : public keldax::recording::RecordingVisitor {
public:
    std::string Header(const RecordedHeader &header) override;
    std::string Call(const RecordedCall &call) override;

    void Print(std::ostream &out, const std::string &path, const RecordingEnd &end) const;

private:
    struct Process {
        RecordedHeader header;
        std::int64_t calls = 0;
        std::optional<std::int64_t> first;  // ns
        std::int64_t last = 0;              // ns
        std::int32_t threads = 0;
    };
    // Access key: function, card (or -1 for a port), offset or port.
    using Access = std::tuple<std::string, std::int32_t, std::int32_t>;
    struct WaitEnds {
        std::int64_t data = 0;
        std::int64_t withoutData = 0;  // interrupted, no buffer given
        std::int64_t aborted = 0;
        std::map<std::int32_t, std::int64_t> errors;  // errno -> waits
    };

    void PrintProcesses(std::ostream &out) const;
    void PrintCards(std::ostream &out) const;
    void PrintCalls(std::ostream &out) const;
    void PrintWaits(std::ostream &out) const;
    // What a replay of the first process would lack, as far as the file
    // tells.
    void PrintReplayCheck(std::ostream &out, const RecordingEnd &end) const;

    std::vector<Process> processes_;  // in the order of their headers
    std::map<std::int32_t, RecordedCall> cards_;  // the first QueryCardInfo per card
    std::map<std::string, std::int64_t> calls_;    // per function
    std::map<Access, std::int64_t> accesses_;
    WaitEnds waits_;
    std::int32_t mostCards_ = 0;  // the largest GetNumCards answer
    std::vector<std::string> findings_;  // what the replay check reports, in line order
};

}  // namespace krecording
