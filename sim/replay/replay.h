// KELDAX_SIM_BANK=replay:FILE[:fast][:strict][:pid=N]: the bank answers from
// a recording of driver calls (recording/keldax_recording.h), the calls of one
// process: the first header's, or process N's. Cards, names, identifiers
// and bases are the recorded ones. GetNumCards, reads, writes and aborts
// follow the recording in the order the process made them: each must be
// the next recorded one, with its arguments, and is answered as recorded
// (an abort by the card). Waits follow it in order per card, each given
// the recorded outcome, at the recorded pace unless fast; a wait that was
// aborted waits for an AbortRequest as on the card. QueryCardInfo is
// answered whenever asked. At the first call the recording does not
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

#include "sim/cards/sim_card.h"
#include "sim/replay/replay_judge.h"
#include "sim/replay/replay_recording.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

// The replay's answer to one call, asked once, before the call acts on a
// card: what the call gives in place of the simulator's answer, if
// anything. Strict and diverged, that is the failure value the call asked
// with, and the call fails: it acts on no card.
template <typename Value>
struct ReplayAnswer {
    std::optional<Value> value;  // none: the simulator answers
    bool fails = false;

    Value Or(Value simulated) const { return value.value_or(simulated); }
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

    // Under the bank mutex, one for each call: its answer while the replay
    // follows the recording; after a divergence, none (the simulator
    // answers), or strict, `failure`.
    ReplayAnswer<std::int32_t> Count(std::int32_t failure) { return Answer(Follow({"GetNumCards"}), failure); }
    // The card answers a query as recorded; the recording must have it, with
    // each out the caller asks for (its pointer is not null).
    ReplayAnswer<std::int32_t> Query(std::int32_t card, bool deviceId, bool base, bool nameSize, bool name,
                                     std::int32_t failure)
    {
        FollowQuery(card, deviceId, base, nameSize, name);
        return Answer(std::nullopt, failure);
    }
    ReplayAnswer<std::int32_t> Read(const char *function, std::int32_t target, std::int32_t offset,
                                    std::int32_t failure)
    {
        return Answer(Follow({function, target, offset}), failure);
    }
    ReplayAnswer<std::int32_t> Write(const char *function, std::int32_t target, std::int32_t offset,
                                     std::int32_t value, std::int32_t failure)
    {
        return Answer(Follow({function, target, offset, value}), failure);
    }
    // An abort is compared with the recording, and the card answers it.
    ReplayAnswer<std::int32_t> Abort(std::int32_t card, std::int32_t failure)
    {
        Follow({"AbortRequest", card});
        return Answer(std::nullopt, failure);
    }
    // May sleep with `bankLock` released; the session may be replaced
    // meanwhile, `card` (null when out of range) stays in place.
    ReplayAnswer<WaitAnswer> Wait(BankLock &bankLock, Card *card, std::int32_t number, std::int32_t groups,
                                  std::uint8_t *data, WaitAnswer failure);

    ~Replay();
    // Under the bank mutex: the process ends. Tells keldax-replay, when it
    // judges this replay, what was left unreplayed.
    void End();

private:
    Replay(ReplayRequest request, Recording recording, std::unique_ptr<ReplayJudge> judge);
    // Every answer is given through here: strict and diverged, the call fails.
    template <typename Value>
    ReplayAnswer<Value> Answer(std::type_identity_t<std::optional<Value>> recorded, Value failure) const
    {
        if (request_.strict && diverged_)
            return {failure, true};
        return {recorded, false};
    }
    // The recorded answer of `made` while the replay follows the recording:
    // the next recorded call must be the same. None after a divergence,
    // which the first call the recording does not answer makes.
    std::optional<std::int32_t> Follow(const RecordedAccess &made);
    void FollowQuery(std::int32_t card, bool deviceId, bool base, bool nameSize, bool name);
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
