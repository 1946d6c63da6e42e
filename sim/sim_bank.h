// The bank of simulated cards behind the exported functions: its cards,
// whether the legacy kernel driver is present, the call record and the
// generator of input changes.
//
// Locking rule: `mutex` guards the bank, the call record and every card,
// which have no locks of their own. Each exported function holds it for its
// whole call; a wait sleeps on its card's condition variable under it. The
// generator's lifecycle lock, where taken, comes first (input_generator.h).
#pragma once

#include "sim/bank_config.h"
#include "sim/call_record.h"
#include "sim/input_generator.h"
#include "sim/replay.h"
#include "sim/sim_card.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ksim {

// What the system port reads while the legacy kernel driver is present.
inline constexpr std::int32_t SystemPortWithDriver = 0x0030;

class Bank {
public:
    // Reads KELDAX_SIM_BANK; a bad value is reported on stderr and gives
    // the default bank, a bad recording to replay gives no cards.
    Bank();

    std::mutex mutex;

    // Under `mutex`:
    std::int32_t CardCount() const { return std::int32_t(cards_.size()); }
    Card *CardAt(std::int32_t index) const;
    // For a wait: its own reference keeps the card if the bank is replaced.
    std::shared_ptr<Card> KeepCardAt(std::int32_t index) const;
    // The first card whose window of absolute ports holds `port`.
    Card *CardAtPort(std::int32_t port) const;
    std::int32_t SystemPortValue() const;
    CallRecord &calls() { return calls_; }
    // The recording the bank answers from (replay:FILE), or null.
    Replay *replay() const { return replay_.get(); }

    // These take the locks themselves: call without `mutex`.
    // Swaps in a new bank and a new call record. Waiters on the old cards
    // still hold them and are woken to return DriverError.
    void Replace(const BankConfig &config);
    void RatesChanged() { generator_.RatesChanged(); }
    void Shutdown() { generator_.Shutdown(); }

private:
    void Install(const BankConfig &config);

    // Under `mutex`.
    std::vector<std::shared_ptr<Card>> cards_;
    bool legacyDriverPresent_ = true;
    CallRecord calls_;
    std::unique_ptr<Replay> replay_;  // until the bank is replaced

    InputGenerator generator_{mutex, cards_};
};

// The one bank, created on the first call of any exported function.
Bank &TheBank();

}  // namespace ksim
