#include "tools/keldax-replay/replay_verdict.h"

#include "driver/keldax_digits.h"
#include "recording/keldax_recording.h"

#include <cstdio>
#include <vector>

namespace kreplay {

namespace rec = keldax::recording;

namespace {

// The message's first `count` tab-ended fields, then the rest; nothing when
// it has fewer.
std::optional<std::vector<std::string_view>> Fields(std::string_view text, int count)
{
    std::vector<std::string_view> fields;
    for (int i = 0; i < count; ++i) {
        const std::size_t tab = text.find('\t');
        if (tab == std::string_view::npos)
            return std::nullopt;
        fields.push_back(text.substr(0, tab));
        text.remove_prefix(tab + 1);
    }
    // The rest is one more entry, so a count of 3 gives indexes 0 to 3. It is not split further,
    // so a text that holds tabs stays whole.
    fields.push_back(text);
    return fields;
}

// Reads a decimal number up to 2^40, which fits the signed result; a larger or unreadable one
// gives nothing, and Take then drops the report.
std::optional<std::int64_t> Number(std::string_view text)
{
    const std::optional<std::uint64_t> value = keldax::ReadDigits(text, 10, std::uint64_t(1) << 40);
    if (!value || *value > std::uint64_t(1) << 40)
        return std::nullopt;
    return std::int64_t(*value);
}

std::string Plural(std::int64_t count, const char *one)
{
    return std::to_string(count) + ' ' + one + (count == 1 ? "" : "s");
}

}  // namespace

bool ReplayVerdict::Take(std::string_view message)
{
    if (message.empty())
        return false;
    const char kind = message.front();
    message.remove_prefix(1);
    if (kind == rec::ReplayDivergedReport) {
        const auto fields = Fields(message, 1);
        const auto line = fields ? Number((*fields)[0]) : std::nullopt;
        if (line && !diverged_)
            diverged_.emplace(int(*line), std::string((*fields)[1]));
        return diverged_ && (strict_ || diverged_->first == 0);
    }
    if (kind == rec::ReplayTurnReport) {
        const auto fields = Fields(message, 5);
        if (!fields)
            return false;
        const auto turn = Number((*fields)[0]), pid = Number((*fields)[1]), line = Number((*fields)[2]),
                   later = Number((*fields)[3]), laterLine = Number((*fields)[4]);
        if (!turn || !pid || !line || !later || !laterLine)
            return false;
        Turn &taken = turns_[int(*turn)];
        taken.pid = std::int32_t(*pid);
        taken.line = int(*line);
        taken.later = CallsLeft{*later, int(*laterLine), std::string((*fields)[5])};
    } else if (kind == rec::ReplayEndReport) {
        const auto fields = Fields(message, 3);
        if (!fields)
            return false;
        const auto turn = Number((*fields)[0]), count = Number((*fields)[1]), line = Number((*fields)[2]);
        if (turn && count && line)
            turns_[int(*turn)].left = CallsLeft{*count, int(*line), std::string((*fields)[3])};
    }
    return false;
}

std::optional<std::string> ReplayVerdict::Divergence() const
{
    const std::string at = file_ + ':';
    // A reported divergence comes before the strict checks and counts without --strict too.
    if (diverged_) {
        // A recording that could not be had names its file and line itself.
        if (diverged_->first == 0)
            return diverged_->second;
        return at + std::to_string(diverged_->first) + ": " + diverged_->second;
    }
    if (!strict_)
        return std::nullopt;
    if (turns_.empty())
        return at + "1: strict: no driver call was made, so nothing of the recording was replayed";
    std::optional<CallsLeft> unreplayed;
    const auto add = [&](const CallsLeft &calls) {
        if (calls.count == 0)
            return;
        if (!unreplayed || calls.line < unreplayed->line)
            unreplayed = CallsLeft{unreplayed ? unreplayed->count : 0, calls.line, calls.first};
        unreplayed->count += calls.count;
    };
    for (const auto &[number, turn] : turns_) {
        if (!turn.left)
            return at + std::to_string(turn.line) + ": strict: the replay of process " + std::to_string(turn.pid) +
                   " did not report its end (killed, or still running when the program ended)";
        add(*turn.left);
    }
    // Each turn's `later` covers all the recorded processes after it, so adding more than one
    // would count calls twice. The highest turn number has those that nobody took; the map is not
    // empty here, as that case returned above.
    add(turns_.rbegin()->second.later);
    if (!unreplayed)
        return std::nullopt;
    return at + std::to_string(unreplayed->line) + ": strict: " + Plural(unreplayed->count, "recorded call") +
           " left unreplayed, the first: " + unreplayed->first;
}

int ReplayVerdict::Decide(int status, const char *program, bool follow) const
{
    if (const std::optional<std::string> divergence = Divergence()) {
        std::fprintf(stderr, "keldax-replay: %s\n", divergence->c_str());
        return diverged_ && diverged_->first == 0 ? ExitUnusableRecording : ExitDiverged;
    }
    if (turns_.empty()) {
        if (follow)
            std::fprintf(stderr, "keldax-replay: nothing replayed: neither %s nor a program it started made a driver "
                                 "call\n", program);
        else
            std::fprintf(stderr, "keldax-replay: nothing replayed: %s made no driver call itself (-f replays the "
                                 "programs it starts too)\n", program);
    }
    return status;
}

}  // namespace kreplay
