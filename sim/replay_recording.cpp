/*
 * Collects one process's calls from a recording file into a Recording and derives from them the
 * simulated bank. LoadRecording hands a ProcessCalls visitor to ReadRecording; its Header picks
 * the process and its Call files each of that process's calls by kind, keeping recorded order
 * within each queue. Bank then works only from the collected cards, waits and system port reads,
 * so it is meaningful once loading has succeeded.
 */
#include "sim/replay_recording.h"

#include "driver/keldax_limits.h"
#include "driver/keldax_recording.h"
#include "driver/keldax_registers.h"
#include "sim/recording_reader.h"

#include <algorithm>

namespace ksim {

namespace rec = keldax::recording;

namespace {

// Bounds the group count Bank takes from recorded waits: a wait for 9 groups counts as 5, one for
// -1 as 0.
constexpr int MaxGroups = 5;

// Collects the chosen process's calls.
class ProcessCalls : public RecordingVisitor {
public:
    ProcessCalls(std::optional<std::int32_t> pid, Recording &recording) : wanted_(pid), recording_(recording) {}

    std::string Header(const RecordedHeader &header) override
    {
        // The first matching header wins, or the very first one when no pid was asked for; later
        // headers never change the choice.
        if (!chosen_ && (!wanted_ || header.pid == wanted_))
            chosen_ = header.pid;
        if (header.pid)
            processes_.push_back(*header.pid);
        return {};
    }

    std::string Call(const RecordedCall &call) override
    {
        // Calls met before the chosen header are skipped too, since nothing is chosen yet.
        if (!chosen_ || call.pid != *chosen_)
            return {};
        const rec::CallFields &format = rec::Calls[call.kind];
        const std::string function = call.Name();
        if (function == "GetNumCards") {
            recording_.counts.push_back({function, 0, 0, 0, call.result, call.line});
        } else if (function == "QueryCardInfo") {
            // try_emplace keeps the first answer for a card; repeated queries are ignored.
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
            // How long the call took, not when it happened.
            wait.duration = std::chrono::nanoseconds(call.time - call.start);
            wait.line = call.line;
        } else if (function != "AbortRequest") {  // an abort is answered by the replayed card itself
            RecordedAccess access{function, format.OnPort() ? call.port : call.card, call.offset, call.value,
                                  call.result, call.line};
            // Writes share one queue so that their order across cards and ports is kept; reads are
            // queued per function, target and offset, so reads of different registers do not hold
            // each other up.
            if (format.Writes())
                recording_.writes.push_back(std::move(access));
            else
                recording_.reads[{access.function, access.target, access.offset}].push_back(std::move(access));
        }
        return {};
    }

    bool Found() const { return chosen_.has_value(); }
    const std::vector<std::int32_t> &Processes() const { return processes_; }

private:
    const std::optional<std::int32_t> wanted_;
    // Two levels: the outer one says whether a process was chosen, the inner one is its pid, empty
    // when its header names none.
    std::optional<std::optional<std::int32_t>> chosen_;
    std::vector<std::int32_t> processes_;
    Recording &recording_;
};

}  // namespace

bool LoadRecording(const std::string &path, std::optional<std::int32_t> pid, Recording &recording,
                   std::string &error)
{
    // Drops whatever the caller's object held; after a false return it may be partly filled and
    // must not be used.
    recording = Recording{};
    ProcessCalls calls(pid, recording);
    RecordingEnd end;
    if (!ReadRecording(path, calls, end, error))
        return false;
    if (!calls.Found()) {
        error = path + ": no process " + std::to_string(pid.value_or(0)) + " in the recording";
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
    // Cards are numbered by position, so the bank reaches up to the highest one queried. With only
    // cards 0 and 2 recorded it gets three, and card 1 keeps the default settings.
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
                card.groups = std::max(card.groups, std::clamp(wait.groups, 0, MaxGroups));
        bank.cards.push_back(std::move(card));
    }
    // The first recorded answer decides. front() is valid because a queue is created only when a
    // read is added to it.
    if (const auto system = reads.find({"InPortB", keldax::SystemPort, 0}); system != reads.end())
        bank.legacyDriverPresent = system->second.front().result != keldax::LegacyDriverAbsent;
    return bank;
}

}  // namespace ksim
