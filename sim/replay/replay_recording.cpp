#include "sim/replay/replay_recording.h"

#include "driver/keldax_limits.h"
#include "recording/keldax_recording.h"
#include "driver/keldax_registers.h"
#include "recording/recording_reader.h"

#include <algorithm>
#include <cstdio>

namespace ksim {

namespace rec = keldax::recording;
using rec::ReadRecording, rec::RecordedCall, rec::RecordedHeader, rec::RecordingEnd, rec::RecordingVisitor;

namespace {

// The cast shows a negative value as its 32-bit pattern: -1 gives 0xFFFFFFFF, which fits the
// buffer.
std::string Hex(std::int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(value));
    return text;
}

// Any recorded call, by the same names as the replay's.
std::string CallText(const RecordedCall &call)
{
    const rec::CallFields &format = rec::Calls[call.kind];
    const std::string function = call.Name();
    if (format.Accesses())
        return AccessText(function, format.OnPort() ? call.port : call.card, call.offset,
                          format.Writes() ? std::optional(call.value) : std::nullopt);
    if (function == "COSWaitForIRQ")
        return WaitText(call.card, call.groups);
    if (function == "GetNumCards")
        return function + "()";
    return function + "(card " + std::to_string(call.card) + ")";
}

// Collects the chosen process's calls, and counts those of the processes
// after it.
class ProcessCalls : public RecordingVisitor {
public:
    ProcessCalls(const ProcessChoice &choice, Recording &recording) : choice_(choice), recording_(recording) {}

    std::string Header(const RecordedHeader &header) override
    {
        // headers_ counts the headers before this one, so turn 2 wants the third header; with
        // neither pid nor turn the first is taken.
        const bool wanted = choice_.pid ? header.pid == choice_.pid
                                        : headers_ == choice_.turn.value_or(0);
        // The first match stays chosen. Headers after it go to later_, while those before it are
        // not kept there, so calls of earlier processes are passed over uncounted.
        if (!chosen_ && wanted) {
            chosen_ = header.pid;
            recording_.pid = header.pid;
            recording_.headerLine = header.line;
        } else if (chosen_) {
            later_.push_back(header.pid);
        }
        if (header.pid)
            processes_.push_back(*header.pid);
        ++headers_;
        return {};
    }

    std::string Call(const RecordedCall &call) override
    {
        if (!chosen_)
            return {};
        if (call.pid != *chosen_) {
            if (std::find(later_.begin(), later_.end(), call.pid) != later_.end())
                recording_.later.Add(call.line, CallText(call) + " of process " + std::to_string(call.pid.value_or(0)));
            return {};
        }
        recording_.lastLine = call.line;
        const rec::CallFields &format = rec::Calls[call.kind];
        const std::string function = call.Name();
        if (function == "GetNumCards" || function == "AbortRequest") {
            recording_.calls.push_back({function, call.card, 0, 0, call.result, call.line});
        } else if (function == "QueryCardInfo") {
            if (call.card >= 0 && call.card < keldax::MaxCards)
                recording_.cards.try_emplace(call.card, RecordedCard{call.result, call.deviceId, call.base,
                                                                     call.nameCapacity, call.nameSize, call.name,
                                                                     call.line});
        } else if (function == "COSWaitForIRQ") {
            // Filled in place: a moved temporary holding the optional data
            // trips GCC 12's maybe-uninitialized at -O3.
            RecordedWait &wait = recording_.waits[call.card].emplace_back();
            wait.groups = call.groups;
            wait.result = call.result;
            wait.error = call.error.value_or(0);
            wait.data = call.data;
            wait.duration = std::chrono::nanoseconds(call.time - call.start);
            wait.line = call.line;
        } else {
            recording_.calls.push_back({function, format.OnPort() ? call.port : call.card, call.offset,
                                        format.Writes() ? call.value : 0, call.result, call.line});
        }
        return {};
    }

    bool Found() const { return chosen_.has_value(); }
    int Headers() const { return headers_; }
    const std::vector<std::int32_t> &Processes() const { return processes_; }

private:
    const ProcessChoice choice_;
    // Two levels: the outer is empty until a header is chosen, the inner when the chosen header
    // has no pid.
    std::optional<std::optional<std::int32_t>> chosen_;
    std::vector<std::optional<std::int32_t>> later_;
    // For the error message. Headers without a pid are not in it, so it can be shorter than
    // headers_.
    std::vector<std::int32_t> processes_;
    int headers_ = 0;
    Recording &recording_;
};

}  // namespace

void CallsLeft::Add(int at, const std::string &text)
{
    if (count++ == 0 || at < line) {
        line = at;
        first = text;
    }
}

std::string AccessText(std::string_view function, std::int32_t target, std::int32_t offset,
                       std::optional<std::int32_t> value)
{
    const rec::CallFields *call = rec::FindCall(function);
    std::string text(function);
    // A port access leaves the offset out: function F on port 768 with value 5 reads "F(port
    // 0x300, value 0x5)", and on card 1 at offset 16 "F(card 1, offset 0x10, value 0x5)". A
    // function that FindCall does not know is worded as a card access.
    text += call && call->OnPort() ? "(port " + Hex(target) : "(card " + std::to_string(target) + ", offset " + Hex(offset);
    if (value)
        text += ", value " + Hex(*value);
    return text + ")";
}

std::string RecordedAccess::Text() const
{
    if (function == "GetNumCards")
        return function + "()";
    if (function == "AbortRequest")
        return function + "(card " + std::to_string(target) + ")";
    const rec::CallFields *call = rec::FindCall(function);
    return AccessText(function, target, offset, call && call->Writes() ? std::optional(value) : std::nullopt);
}

std::string WaitText(std::int32_t card, std::int32_t groups)
{
    return "COSWaitForIRQ(card " + std::to_string(card) + ", groups " + std::to_string(groups) + ")";
}

CallsLeft Recording::Unreplayed() const
{
    CallsLeft left;
    for (const RecordedAccess &call : calls)
        left.Add(call.line, call.Text());
    for (const auto &[card, queue] : waits)
        for (const RecordedWait &wait : queue)
            left.Add(wait.line, WaitText(card, wait.groups));
    return left;
}

bool LoadRecording(const std::string &path, const ProcessChoice &choice, Recording &recording,
                   std::string &error)
{
    recording = Recording{};
    ProcessCalls calls(choice, recording);
    RecordingEnd end;
    if (!ReadRecording(path, calls, end, error))
        return false;
    // Set before the check below, so that on failure Replay::Load can tell a file read to its end
    // from one that could not be read.
    recording.fileLines = end.lines;
    if (!calls.Found()) {
        if (!choice.pid) {
            // Turns count from 0 and the message from 1: turn 2 in a recording with two headers
            // reads "no process 3 in the recording, which holds 2".
            error = path + ": no process " + std::to_string(choice.turn.value_or(0) + 1) + " in the recording, which holds " +
                    std::to_string(calls.Headers());
            return false;
        }
        error = path + ": no process " + std::to_string(*choice.pid) + " in the recording";
        if (calls.Processes().empty()) {
            error += " (it holds one process, without a \"pid\")";
        } else {
            error += " (it holds";
            for (const std::int32_t process : calls.Processes()) {
                error += ' ';
                error += std::to_string(process);
            }
            error += ")";
        }
        return false;
    }
    recording.cutLine = end.cutLine;
    return true;
}

BankConfig Recording::Bank() const
{
    BankConfig bank;
    const std::int32_t count = cards.empty() ? 0 : std::min(cards.rbegin()->first + 1, keldax::MaxCards);
    for (std::int32_t number = 0; number < count; ++number) {
        CardConfig card;
        if (const auto info = cards.find(number); info != cards.end()) {
            card.base = info->second.base.value_or(0);
            card.name = info->second.name.value_or(std::string());
        }
        // Groups for waits answered as the simulator would, after a divergence.
        if (const auto recorded = waits.find(number); recorded != waits.end())
            for (const RecordedWait &wait : recorded->second)
                card.groups = std::max(card.groups, std::clamp(wait.groups, 0, keldax::MaxCOSGroups));
        bank.cards.push_back(std::move(card));
    }
    const auto system = std::find_if(calls.begin(), calls.end(), [](const RecordedAccess &call) {
        return call.function == "InPortB" && call.target == keldax::SystemPort;
    });
    if (system != calls.end())
        bank.legacyDriverPresent = system->result != keldax::LegacyDriverAbsent;
    return bank;
}

}  // namespace ksim
