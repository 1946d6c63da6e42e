// The bank of simulated cards behind the exported functions, as this
// program sees it: the bank's memory (shared with the user's other programs
// on the same bank, or the program's own), the program's call record and
// the recording it replays.
//
// Locking rule: the bank mutex (Mutex()) guards the bank's memory,
// the call record, the replay and every card, which have no locks of their
// own. Each exported function holds it for its whole call; a wait releases
// it while it sleeps. The generator's lifecycle lock, where taken, comes
// first (input_generator.h).
#pragma once

#include "sim/bank/bank_file.h"
#include "sim/bank/bank_memory.h"
#include "sim/bank/input_generator.h"
#include "sim/call_record.h"
#include "sim/cards/bank_config.h"
#include "sim/cards/sim_card.h"
#include "sim/replay/replay.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ksim {

// What the system port reads while the legacy kernel driver is present.
inline constexpr std::int32_t SystemPortWithDriver = 0x0030;

class Bank {
public:
    // Reads KELDAX_SIM_BANK, KELDAX_SIM_BANK_NAME and
    // KELDAX_SIM_BANK_LINGER; a bad value is reported on stderr: a bad bank
    // or recording to replay, a bad name or a bank directory that is not
    // safe give no cards, a bad linger the default one.
    Bank();

    pthread_mutex_t &Mutex() const { return memory_->mutex; }

    // Under the mutex:
    // A shared file's card places past its end (a file cut or damaged under
    // the bank) are no cards.
    std::int32_t CardCount() const;
    Card *CardAt(std::int32_t index) const;
    // The first card whose window of absolute ports holds `port`.
    Card *CardAtPort(std::int32_t port) const;
    std::int32_t SystemPortValue() const;
    CallRecord &Calls() { return calls_; }
    // The recording the bank answers from (replay:FILE), or null.
    Replay *Replaying() const { return replay_.get(); }

    // The file of a shared bank; empty for the program's own.
    const std::string &Path() const { return shared_.path; }

    // These take the mutex themselves: call without it.
    // Installs new cards for every program on the bank and clears this
    // program's call record. Waiters on the old cards are woken to return
    // DriverError. False, the bank unchanged and a line on stderr, when a
    // shared bank's file has no room for more cards.
    bool Replace(const BankConfig &config);
    void RatesChanged();
    // At unload: the replay ends, a private bank's generator stops.
    void Shutdown();

private:
    // The program's own bank, shared with none.
    void MakePrivate(const BankConfig &config);

    BankMemory *memory_ = nullptr;  // never unmapped nor freed
    SharedBank shared_;             // its file, when shared
    mutable std::int32_t placesInFile_ = 0;  // under the mutex: as last seen
    CallRecord calls_;
    std::unique_ptr<Replay> replay_;  // until the bank is replaced
    std::unique_ptr<InputGenerator> generator_;  // a private bank's
};

// The one bank, opened on the first call of any exported function.
Bank &TheBank();

}  // namespace ksim
