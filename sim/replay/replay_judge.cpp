#include "sim/replay/replay_judge.h"

#include "recording/keldax_recording.h"
#include "runner/report_channel.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ksim {

namespace rec = keldax::recording;

namespace {

// One for the process, whatever replays come and go in it.
const keldax::ReportChannel &Channel()
{
    static const keldax::ReportChannel channel(rec::ReplayReportVariable);
    return channel;
}

// The shared counter the variable names ("DESCRIPTOR:INODE"): the turn taken,
// or nothing when there is none to take.
std::optional<int> NextTurn()
{
    struct stat status {};
    const std::optional<int> descriptor = keldax::AddressedDescriptor(std::getenv(rec::ReplayTurnVariable), status);
    // The file must hold the whole counter: touching a mapped page past a file's end raises
    // SIGBUS.
    if (!descriptor || !S_ISREG(status.st_mode) || status.st_size < off_t(sizeof(std::int32_t)))
        return std::nullopt;
    void *mapped = mmap(nullptr, sizeof(std::int32_t), PROT_READ | PROT_WRITE, MAP_SHARED, *descriptor, 0);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    // fetch_add returns the value before the addition: a counter at 2 gives turn 2 and is left at
    // 3. Being atomic on a shared mapping, it gives processes that start together different turns.
    const int turn = std::atomic_ref(*static_cast<std::int32_t *>(mapped)).fetch_add(1);
    munmap(mapped, sizeof(std::int32_t));
    return turn;
}

std::string Field(std::int64_t number)
{
    return std::to_string(number) + '\t';
}

std::string Calls(const CallsLeft &calls)
{
    return Field(calls.count) + Field(calls.line) + calls.first;
}

}  // namespace

std::unique_ptr<ReplayJudge> ReplayJudge::ForThisProcess()
{
    if (!Channel().Open())
        return nullptr;
    // Unset or empty, the variable limits nothing, and whichever process asks gets a judge.
    if (const char *judged = std::getenv(rec::ReplayProcessVariable);
        judged && *judged && std::string_view(judged) != std::to_string(getpid()))
        return nullptr;
    std::unique_ptr<ReplayJudge> judge(new ReplayJudge);
    judge->process_ = getpid();
    return judge;
}

void ReplayJudge::TakeTurn(ProcessChoice &choice)
{
    if (const std::optional<int> turn = NextTurn()) {
        turn_ = *turn;
        choice.turn = turn_;
        // The loader prefers a pid to a turn, so a requested pid must go for the turn to count.
        choice.pid.reset();
    }
}

void ReplayJudge::Refused(const std::string &error, int line)
{
    Channel().Send(rec::ReplayTurnReport, Field(turn_) + Field(0) + Field(line) + Calls({}), true);
    Diverged(line, error);
}

void ReplayJudge::Loaded(const Recording &recording)
{
    Channel().Send(rec::ReplayTurnReport,
                   Field(turn_) + Field(recording.pid.value_or(0)) + Field(recording.headerLine) +
                       Calls(recording.later),
                   true);
}

void ReplayJudge::Diverged(int line, const std::string &text)
{
    if (diverged_ || getpid() != process_)
        return;
    diverged_ = true;
    Channel().Send(rec::ReplayDivergedReport, Field(line) + text, true);
}

void ReplayJudge::Ended(const Recording &recording)
{
    if (ended_ || getpid() != process_)
        return;
    ended_ = true;
    Channel().Send(rec::ReplayEndReport, Field(turn_) + Calls(recording.Unreplayed()), true);
}

}  // namespace ksim
