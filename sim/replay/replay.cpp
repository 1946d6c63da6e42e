#include "sim/replay/replay.h"

#include "driver/keldax.h"
#include "driver/keldax_digits.h"
#include "recording/keldax_recording.h"
#include "recording/replay_needs.h"
#include "driver/keldax_text.h"
#include "sim/bank/bank_lines.h"
#include "sim/cards/config_text.h"
#include "sim/replay/replay_judge.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace ksim {

namespace {

constexpr std::string_view FastOption = "fast";
constexpr std::string_view StrictOption = "strict";
constexpr std::string_view ProcessOption = "pid=";

// A pid=N option's N: a process id, digits only.
std::optional<std::int32_t> ProcessOf(std::string_view option)
{
    // The size test turns away a bare "pid=", which then stays part of the path.
    if (option.size() <= ProcessOption.size() || !EqualsIgnoringCase(option.substr(0, ProcessOption.size()), ProcessOption))
        return std::nullopt;
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    const std::optional<std::uint64_t> pid = keldax::ReadDigits(option.substr(ProcessOption.size()), 10, Max);
    // The range test comes before the cast, so narrowing to 32 bits loses nothing. Zero is no
    // process id here: "pid=0" stays part of the path too.
    return pid && *pid > 0 && *pid <= Max ? std::optional(std::int32_t(*pid)) : std::nullopt;
}

// Takes the last option off `path`; false when it does not end in one.
bool TakeOption(std::string_view &path, ReplayRequest &request)
{
    const std::size_t colon = path.rfind(':');
    // A colon at the very front would leave an empty path, so ":fast" alone is kept as a file
    // name.
    if (colon == std::string_view::npos || colon == 0)
        return false;
    // Options come off from the right and a second pid is not taken: "a:pid=5:pid=7" gives process
    // 7 and the path "a:pid=5", where the taking stops. A repeated fast or strict is simply taken
    // again.
    const std::string_view option = path.substr(colon + 1);
    if (EqualsIgnoringCase(option, FastOption))
        request.fast = true;
    else if (EqualsIgnoringCase(option, StrictOption))
        request.strict = true;
    else if (const std::optional<std::int32_t> pid = ProcessOf(option); pid && !request.pid)
        request.pid = pid;
    else
        return false;
    path = path.substr(0, colon);
    return true;
}

std::string AtLine(int line, const std::string &call)
{
    return "line " + std::to_string(line) + ", " + call;
}

}  // namespace

std::optional<ReplayRequest> ParseReplayRequest(std::string_view description)
{
    if (!NamesReplay(description))
        return std::nullopt;
    ReplayRequest request;
    std::string_view path = Trim(description).substr(ReplayPrefix.size());
    // For "calls:fast:pid=7" the first round takes pid=7, the second fast, and the third finds no
    // colon and stops. A round that succeeds shortens the path, so the loop ends.
    while (TakeOption(path, request)) {
    }
    request.path = std::string(path);
    return request;
}

Replay::Replay(ReplayRequest request, Recording recording, std::unique_ptr<ReplayJudge> judge)
    : request_(std::move(request)), recording_(std::move(recording)), judge_(std::move(judge))
{
}

Replay::~Replay()
{
    // Covers a session replaced before the process ends. When End has already run, the judge holds
    // the second report back.
    End();
}

void Replay::End()
{
    if (judge_)
        judge_->Ended(recording_);
}

std::unique_ptr<Replay> Replay::Load(const ReplayRequest &request, BankConfig &bank)
{
    Recording recording;
    std::string error;
    std::unique_ptr<ReplayJudge> judge = ReplayJudge::ForThisProcess();
    ProcessChoice choice{request.pid, std::nullopt};
    if (judge)
        judge->TakeTurn(choice);
    if (!LoadRecording(request.path, choice, recording, error)) {
        // An empty bank: nothing may act on a card that is not there.
        SayBankLine("KELDAX_SIM_BANK replay: %s; no cards", keldax::PrintableText(error).c_str());
        if (judge) {
            // A process beyond the recorded ones diverges where the file ends.
            const std::string file = request.path + ": ";
            if (choice.turn && recording.fileLines > 0 && error.starts_with(file))
                judge->Refused(error.substr(file.size()), recording.fileLines);
            else
                judge->Refused(error, 0);
        }
        bank = BankConfig{};
        return nullptr;
    }
    if (judge)
        judge->Loaded(recording);
    if (recording.cutLine != 0) {
        SayBankLine("KELDAX_SIM_BANK replay: %s:%d: cut short (no line end), left out; the lines before it "
                    "are replayed", keldax::PrintableText(request.path).c_str(), recording.cutLine);
        // A judged replay of a file cut short judges nothing: its input is broken.
        if (judge)
            judge->Diverged(0, request.path + ':' + std::to_string(recording.cutLine) + ": cut short (no line end)");
    }
    bank = recording.Bank();
    return std::unique_ptr<Replay>(new Replay(request, std::move(recording), std::move(judge)));
}

void Replay::SetUpCards(std::array<Card, keldax::MaxCards> &cards, std::int32_t count)
{
    // Kept for Diverge, so the array must stay in place as long as calls can diverge.
    cards_ = &cards;
    cardCount_ = count;
    for (const auto &[number, info] : recording_.cards) {
        if (number < 0 || number >= count)
            continue;
        // The size the card reports by itself for the recorded capacity.
        const auto length = std::int32_t(info.name.value_or(std::string()).size());
        // A name of 5 characters takes 6 with its terminator: with capacity 10, or none recorded,
        // the natural size is 6; with capacity 4 it is min(5, 3) + 1 = 4.
        const std::int32_t capacity = info.nameCapacity.value_or(0);
        const std::int32_t natural = capacity > 0 ? std::min(length, capacity - 1) + 1 : length + 1;
        // A recorded size of 12 where 6 is natural is forced on the card; a recorded 6, or none,
        // leaves the size to the card.
        const std::optional<std::int32_t> forced =
            info.nameSize && *info.nameSize != natural ? info.nameSize : std::nullopt;
        cards[std::size_t(number)].SetDeviceId(info.deviceId.value_or(0));
        cards[std::size_t(number)].SetQueryFault(info.result == 0, forced);
    }
}

void Replay::Diverge(const std::string &call, const std::string &recorded, std::optional<int> line)
{
    // Callers test this flag before they compare anything, so a session gets here at most once and
    // prints one line.
    diverged_ = true;
    SayBankLine("KELDAX_SIM_BANK replay: %s: %s is not in the recording here, which has %s; %s",
                keldax::PrintableText(request_.path).c_str(), call.c_str(), recorded.c_str(),
                request_.strict ? "strict: every driver call fails from now on" : "the simulator answers from now on");
    if (judge_) {
        // Where the replay stood: the recorded call it met, else the first
        // not replayed yet, else the process's last.
        const CallsLeft left = recording_.Unreplayed();
        judge_->Diverged(line.value_or(left.count > 0 ? left.line : recording_.lastLine),
                         call + " is not in the recording here, which has " + recorded);
    }
    // Waits already asleep took their answer before the divergence, so Answer cannot fail them;
    // the card has to. Later calls are refused by Answer. cards_ is null until SetUpCards has run.
    if (request_.strict && cards_)
        for (std::int32_t i = 0; i < cardCount_; ++i)
            if (Card &card = (*cards_)[std::size_t(i)]; card.WaitPending())
                card.FailNextWait(DriverError);
}

std::optional<std::int32_t> Replay::Follow(const RecordedAccess &made)
{
    if (diverged_)
        return std::nullopt;
    if (recording_.calls.empty()) {
        Diverge(made.Text(), "no further call");
        return std::nullopt;
    }
    const RecordedAccess &next = recording_.calls.front();
    if (!next.Same(made)) {
        Diverge(made.Text(), AtLine(next.line, next.Text()), next.line);
        return std::nullopt;
    }
    const std::int32_t result = next.result;
    recording_.calls.pop_front();
    return result;
}

// Takes nothing off a queue: the one record kept for a card serves repeated queries.
void Replay::FollowQuery(std::int32_t card, bool deviceId, bool base, bool nameSize, bool name)
{
    if (diverged_)
        return;
    const std::string call = "QueryCardInfo(card " + std::to_string(card) + ")";
    const auto info = recording_.cards.find(card);
    if (info == recording_.cards.end()) {
        Diverge(call, "no QueryCardInfo of that card");
        return;
    }
    const RecordedCard &recorded = info->second;
    // An out the recorded call did not ask for has no recorded value to give.
    const keldax::recording::QueryOuts kept{recorded.deviceId.has_value(), recorded.base.has_value(),
                                            recorded.nameSize.has_value(), recorded.name.has_value()};
    const std::vector<std::string_view> lacked =
        keldax::recording::LackedOuts(kept, {deviceId, base, nameSize, name});
    if (!lacked.empty()) {
        std::string without = "line " + std::to_string(recorded.line) + " without \"";
        without += lacked.front();
        Diverge(call, without + "\"", recorded.line);
    }
}

ReplayAnswer<WaitAnswer> Replay::Wait(BankLock &bankLock, Card *card, std::int32_t number, std::int32_t groups,
                                      std::uint8_t *data, WaitAnswer failure)
{
    if (diverged_)
        return Answer(std::nullopt, failure);
    const std::string call = WaitText(number, groups);
    auto &queue = recording_.waits[number];
    if (queue.empty()) {
        Diverge(call, "no further wait on card " + std::to_string(number));
        return Answer(std::nullopt, failure);
    }
    const RecordedWait &next = queue.front();
    if (next.groups != groups) {
        Diverge(call, AtLine(next.line, WaitText(number, next.groups)), next.line);
        return Answer(std::nullopt, failure);
    }
    if (keldax::recording::LacksData(next.result, next.data.has_value(), data != nullptr)) {
        Diverge(call, AtLine(next.line, "an interrupt without its \"data\""), next.line);
        return Answer(std::nullopt, failure);
    }
    // Taken off the queue before the sleep, so another wait on this card meanwhile gets the
    // following entry. `next` must not be used after the pop.
    const RecordedWait recorded = std::move(queue.front());
    queue.pop_front();

    // Only locals from here on: a new bank may end this session while the
    // wait sleeps. A strict divergence meanwhile ends the wait with the
    // driver error it fails with.
    const bool untilAborted = recorded.result == 0 && recorded.error == KELDAX_ERROR_ABORTED;
    // Stays empty for an aborted wait, even with fast: such a wait has no deadline and needs
    // something else to end it.
    std::optional<Clock::time_point> until;
    if (!untilAborted) {
        // A recorded wait may be longer than the clock can count from now:
        // it then lasts as long as the clock goes.
        const Clock::time_point now = Clock::now();
        const Clock::duration pace = request_.fast ? Clock::duration(0) : recorded.duration;
        // Compared with the room left instead of added first, as the sum could overflow. With 10
        // ticks left to the maximum, a pace of 3 gives now + 3 and one of 12 gives the maximum.
        until = pace < Clock::time_point::max() - now ? now + pace : Clock::time_point::max();
    }
    // Without a card there is nothing to sleep on, and the recorded outcome comes back at once. A
    // nonzero return is the error that ended the sleep, and it replaces the recorded outcome.
    if (card) {
        if (const int ended = card->PaceWait(bankLock, until); ended != 0)
            return {WaitAnswer{0, ended}, false};
    }
    // Dereferencing the data relies on the LacksData check made before the sleep.
    if (recorded.result != 0 && data)
        std::copy(recorded.data->begin(), recorded.data->end(), data);
    // Built by hand and not through Answer, which reads members of a session that may be gone by
    // now.
    return {WaitAnswer{recorded.result, recorded.result == 0 ? recorded.error : 0}, false};
}

}  // namespace ksim
