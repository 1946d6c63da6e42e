// KELDAX_SIM_BANK=replay:FILE[:fast][:strict][:pid=N]: the bank answers from
// a recording of driver calls (recording/keldax_recording.h), the calls of one
// process: the first header's, or process N's. Cards, names, identifiers
// and bases are the recorded ones; GetNumCards and reads give the recorded
// values in recorded order per function, card and offset; waits give the
// recorded outcome, at the recorded pace unless fast, and a wait that was
// aborted waits for an AbortRequest as on the card. Writes are checked
// against the recorded ones. At the first call the recording does not
// answer at that point, one stderr line says so (and keldax-replay, when it
// runs the program, hears of it: replay_judge.h); from then on the plain
// simulator answers, or, strict, every call fails as the driver fails:
//   GetNumCards          0 cards
//   QueryCardInfo        0, its outs 0 and an empty name
//   InPortB, RelInPort*  all ones, as from a card that is not there
//   OutPortB, RelOutPort* 0
//   COSWaitForIRQ        0 with errno ENODEV (a driver error)
//   AbortRequest         0
#pragma once

#include "sim/replay_judge.h"
#include "sim/replay_recording.h"
#include "sim/sim_card.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ksim {

struct ReplayRequest {
    std::string path;
    bool fast = false;    // waits return at once
    bool strict = false;  // a divergence fails every later call
    std::optional<std::int32_t> pid;  // the process to replay; the first when none
};

// The request when `description` is replay:FILE with options after it, in
// any order: they are taken off the end while one is there, so a FILE
// holding ':' reads as the path it is.
std::optional<ReplayRequest> ParseReplayRequest(std::string_view description);

struct WaitAnswer {
    std::int32_t result = 0;
    int error = 0;  // errno when result is 0
};

class Replay {
public:
    // The session, or null after one stderr line naming the file and line
    // when the recording cannot be used; `bank` then has no cards at all.
    static std::unique_ptr<Replay> Load(const ReplayRequest &request, BankConfig &bank);

    // Makes the bank's cards answer QueryCardInfo as recorded: identifiers,
    // failures and name sizes. Strict, a divergence ends their pending waits
    // with a driver error.
    void SetUpCards(std::array<Card, keldax::MaxCards> &cards, std::int32_t count);

    // Strict and diverged: every call fails from now on.
    bool Failing() const { return request_.strict && diverged_; }

    // Under the bank mutex. Each takes what the simulator would answer and
    // returns the recorded answer instead while the replay follows the
    // recording.
    std::int32_t Count(std::int32_t simulated);
    // Whether the recording answers this query, for each out the caller
    // asks for (its pointer is not null); the card answers as recorded.
    bool Query(std::int32_t card, bool deviceId, bool base, bool nameSize, bool name);
    std::int32_t Read(const char *function, std::int32_t target, std::int32_t offset, std::int32_t simulated);
    std::int32_t Write(const char *function, std::int32_t target, std::int32_t offset, std::int32_t value,
                       std::int32_t simulated);
    // False when the simulator must answer the wait. May sleep with
    // `bankLock` released; the session may be replaced meanwhile, `card`
    // (null when out of range) stays in place.
    bool Wait(BankLock &bankLock, Card *card, std::int32_t number,
              std::int32_t groups, std::uint8_t *data, WaitAnswer &answer);

    ~Replay();
    // Under the bank mutex: the process ends. Tells keldax-replay, when it
    // judges this replay, what was left unreplayed.
    void End();

private:
    Replay(ReplayRequest request, Recording recording, std::unique_ptr<ReplayJudge> judge);
    // Reports the first divergence, met at the recorded call at `line` when
    // there is one; the simulator answers from then on, or strict, every
    // call fails.
    void Diverge(const std::string &call, const std::string &recorded, std::optional<int> line = std::nullopt);

    const ReplayRequest request_;
    Recording recording_;
    std::array<Card, keldax::MaxCards> *cards_ = nullptr;
    std::int32_t cardCount_ = 0;
    std::unique_ptr<ReplayJudge> judge_;
    bool diverged_ = false;
};

}  // namespace ksim
