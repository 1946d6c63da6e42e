/*
 * Answers driver calls from a recording until the program does something the recording does not
 * have. ParseReplayRequest reads the path and options, Load loads the recording and hands back its
 * bank, and SetUpCards prepares the cards. After that, calls use up queued entries: counts and
 * writes have one queue each, waits one per card, reads one per function, target and offset. The
 * first mismatch goes through Diverge, which sets diverged_, and from then on the methods leave
 * the answer to their caller.
 */
#include "sim/replay.h"

#include "driver/keldax.h"
#include "recording/keldax_recording.h"
#include "recording/replay_needs.h"
#include "driver/keldax_text.h"
#include "sim/bank_lines.h"
#include "sim/config_text.h"
#include "sim/replay_judge.h"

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
    // The length test demands something after the prefix, so "pid=" alone is no option.
    if (option.size() <= ProcessOption.size() || !EqualsIgnoringCase(option.substr(0, ProcessOption.size()), ProcessOption))
        return std::nullopt;
    std::int64_t pid = 0;
    for (const char c : option.substr(ProcessOption.size())) {
        if (c < '0' || c > '9')
            return std::nullopt;
        pid = pid * 10 + (c - '0');
        // Checked at each digit, so a long number is turned down before pid itself could overflow.
        if (pid > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    return pid > 0 ? std::optional(std::int32_t(pid)) : std::nullopt;
}

// Takes the last option off `path`; false when it does not end in one.
bool TakeOption(std::string_view &path, ReplayRequest &request)
{
    // Options come off from the right: "a.rec:fast:pid=12" loses pid=12, then fast, and leaves
    // "a.rec". An unknown word or a second pid= ends this and stays part of the path, as does a
    // colon at the very start.
    const std::size_t colon = path.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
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
    End();
}

void Replay::End()
{
    // The judge gets the recording as it now stands: calls still queued in it were not replayed.
    if (judge_)
        judge_->Ended(recording_);
}

std::unique_ptr<Replay> Replay::Load(const ReplayRequest &request, BankConfig &bank)
{
    Recording recording;
    std::string error;
    std::unique_ptr<ReplayJudge> judge = ReplayJudge::ForThisProcess();
    // The judge takes its turn before the load, because LoadRecording is given the same choice.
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
    if (recording.cutLine != 0)
        SayBankLine("KELDAX_SIM_BANK replay: %s:%d: cut short (no line end), left out; the lines before it "
                    "are replayed", keldax::PrintableText(request.path).c_str(), recording.cutLine);
    bank = recording.Bank();
    return std::unique_ptr<Replay>(new Replay(request, std::move(recording), std::move(judge)));
}

void Replay::SetUpCards(std::array<Card, keldax::MaxCards> &cards, std::int32_t count)
{
    // Diverge uses this pointer later, so the array must stay in place for as long as calls can
    // diverge.
    cards_ = &cards;
    cardCount_ = count;
    for (const auto &[number, info] : recording_.cards) {
        if (number < 0 || number >= count)
            continue;
        // The size the card reports by itself for the recorded capacity.
        const auto length = std::int32_t(info.name.value_or(std::string()).size());
        const std::int32_t capacity = info.nameCapacity.value_or(0);
        // A name of 5 characters gives 6 with capacity 0 or 32, and 4 with capacity 4. Only a
        // recorded size that differs from this is forced on the card.
        const std::int32_t natural = capacity > 0 ? std::min(length, capacity - 1) + 1 : length + 1;
        const std::optional<std::int32_t> forced =
            info.nameSize && *info.nameSize != natural ? info.nameSize : std::nullopt;
        cards[std::size_t(number)].SetDeviceId(info.deviceId.value_or(0));
        cards[std::size_t(number)].SetQueryFault(info.result == 0, forced);
    }
}

void Replay::Diverge(const std::string &call, const std::string &recorded, std::optional<int> line)
{
    // The callers return early once this is set, so only the first divergence is reported.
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
    // A wait already asleep passed its diverged_ test before this point, so in strict mode it has
    // to be failed from here.
    if (request_.strict && cards_)
        for (std::int32_t i = 0; i < cardCount_; ++i)
            if (Card &card = (*cards_)[std::size_t(i)]; card.WaitPending())
                card.FailNextWait(DriverError);
}

std::int32_t Replay::Count(std::int32_t simulated)
{
    if (diverged_)
        return simulated;
    if (recording_.counts.empty()) {
        Diverge("GetNumCards()", "no further GetNumCards");
        return simulated;
    }
    const std::int32_t count = recording_.counts.front().result;
    recording_.counts.pop_front();
    return count;
}

// True means the card's own answer may stand, as SetUpCards prepared it from this entry. The entry
// is not used up, so a card can be queried again and again.
bool Replay::Query(std::int32_t card, bool deviceId, bool base, bool nameSize, bool name)
{
    if (diverged_)
        return false;
    const std::string call = "QueryCardInfo(card " + std::to_string(card) + ")";
    const auto info = recording_.cards.find(card);
    if (info == recording_.cards.end()) {
        Diverge(call, "no QueryCardInfo of that card");
        return false;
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
        return false;
    }
    return true;
}

std::int32_t Replay::Read(const char *function, std::int32_t target, std::int32_t offset, std::int32_t simulated)
{
    if (diverged_)
        return simulated;
    // Indexing creates an empty queue for a place the recording never read, which then counts as
    // run out. Since each place has its own queue, reads of different offsets may come in another
    // order than recorded.
    auto &queue = recording_.reads[{function, target, offset}];
    if (queue.empty()) {
        Diverge(AccessText(function, target, offset, std::nullopt), "no further read there");
        return simulated;
    }
    const std::int32_t value = queue.front().result;
    queue.pop_front();
    return value;
}

std::int32_t Replay::Write(const char *function, std::int32_t target, std::int32_t offset, std::int32_t value,
                           std::int32_t simulated)
{
    if (diverged_)
        return simulated;
    const std::string call = AccessText(function, target, offset, value);
    if (recording_.writes.empty()) {
        Diverge(call, "no further write");
        return simulated;
    }
    // One queue serves all writes, so their order across cards must match too. A mismatch leaves
    // the entry queued.
    const RecordedAccess &next = recording_.writes.front();
    if (next.function != function || next.target != target || next.offset != offset || next.value != value) {
        Diverge(call, AtLine(next.line, AccessText(next.function, next.target, next.offset, next.value)), next.line);
        return simulated;
    }
    // Copied first because next refers into the queue and is gone after the pop.
    const std::int32_t result = next.result;
    recording_.writes.pop_front();
    return result;
}

bool Replay::Wait(BankLock &bankLock, Card *card, std::int32_t number,
                  std::int32_t groups, std::uint8_t *data, WaitAnswer &answer)
{
    if (diverged_)
        return false;
    const std::string call = WaitText(number, groups);
    auto &queue = recording_.waits[number];
    if (queue.empty()) {
        Diverge(call, "no further wait on card " + std::to_string(number));
        return false;
    }
    const RecordedWait &next = queue.front();
    if (next.groups != groups) {
        Diverge(call, AtLine(next.line, WaitText(number, next.groups)), next.line);
        return false;
    }
    // The copy at the end dereferences recorded.data and relies on this check to turn away an
    // interrupt that lacks it.
    if (keldax::recording::LacksData(next.result, next.data.has_value(), data != nullptr)) {
        Diverge(call, AtLine(next.line, "an interrupt without its \"data\""), next.line);
        return false;
    }
    // Moved out before the pop, after which next must not be used. The entry is used up even if
    // the wait then ends early.
    const RecordedWait recorded = std::move(queue.front());
    queue.pop_front();

    // Only locals from here on: a new bank may end this session while the
    // wait sleeps.
    const bool untilAborted = recorded.result == 0 && recorded.error == KELDAX_ERROR_ABORTED;
    std::optional<Clock::time_point> until;
    // A wait recorded as aborted gets no deadline, even with the fast option, and lasts until
    // something else ends it on the card.
    if (!untilAborted) {
        // A recorded wait may be longer than the clock can count from now:
        // it then lasts as long as the clock goes.
        const Clock::time_point now = Clock::now();
        const Clock::duration pace = request_.fast ? Clock::duration(0) : recorded.duration;
        // Compares pace with the time left instead of adding first, since now + pace could
        // overflow.
        until = pace < Clock::time_point::max() - now ? now + pace : Clock::time_point::max();
    }
    if (card) {
        // A nonzero return is an error that ended the wait, and it replaces the recorded answer.
        // Without a card there is no sleep at all.
        if (const int ended = card->PaceWait(bankLock, until); ended != 0) {
            answer = {0, ended};
            return true;
        }
    }
    // The error is kept only for a result of 0, so a successful wait does not make COSWaitForIRQ
    // set errno.
    answer = {recorded.result, recorded.result == 0 ? recorded.error : 0};
    if (recorded.result != 0 && data)
        std::copy(recorded.data->begin(), recorded.data->end(), data);
    return true;
}

}  // namespace ksim
