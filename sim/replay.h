// KELDAX_SIM_BANK=replay:FILE[:fast]: the bank answers from a recording of
// driver calls (driver/keldax_recording.h). Cards, names, identifiers and
// bases are the recorded ones; reads give the recorded values in recorded
// order per function, card and offset; waits give the recorded outcome, at
// the recorded pace unless fast, and a wait that was aborted waits for an
// AbortRequest as on the card. Writes are checked against the recorded ones.
// At the first call the recording does not have at that point, one stderr
// line says so, and from then on the plain simulator answers.
#pragma once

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
    bool fast = false;  // waits return at once
};

// The request when `description` is replay:FILE or replay:FILE:fast.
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
    // failures and name sizes.
    void SetUpCards(std::array<Card, keldax::MaxCards> &cards, std::int32_t count) const;

    // Under the bank mutex. Each takes what the simulator would answer and
    // returns the recorded answer instead while the replay follows the
    // recording.
    std::int32_t Read(const char *function, std::int32_t target, std::int32_t offset, std::int32_t simulated);
    std::int32_t Write(const char *function, std::int32_t target, std::int32_t offset, std::int32_t value,
                       std::int32_t simulated);
    // False when the simulator must answer the wait. May sleep with
    // `bankLock` released; the session may be replaced meanwhile, `card`
    // (null when out of range) stays in place.
    bool Wait(BankLock &bankLock, Card *card, std::int32_t number,
              std::int32_t groups, std::uint8_t *data, WaitAnswer &answer);

private:
    Replay(ReplayRequest request, Recording recording);
    // Reports the first divergence; the simulator answers from then on.
    void Diverge(const std::string &call, const std::string &recorded);

    const ReplayRequest request_;
    Recording recording_;
    bool diverged_ = false;
};

}  // namespace ksim
