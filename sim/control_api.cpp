// The simulator's control API (keldax_sim.h). Control calls are not
// recorded in the call record.
#include "sim/bank/bank_lines.h"
#include "sim/bank/live_banks.h"
#include "driver/library_kit.h"
#include "driver/library_lines.h"
#include "sim/keldax_sim.h"
#include "sim/sim_bank.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

using namespace ksim;

// A null description is parsed as an empty one. Parsing fills a local config, so text that does
// not parse returns 0 and leaves the bank as it was.
KELDAX_EXPORT int32_t KSimSetBank(const char *description)
{
    BankConfig config;
    std::string error;
    if (!ParseBank(description ? description : "", config, error))
        return 0;
    return TheBank().Replace(config) ? 1 : 0;
}

KELDAX_EXPORT int32_t KSimReplaying(void)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    return bank.Replaying() ? 1 : 0;
}

KELDAX_LISTEN_EXPORT

KELDAX_EXPORT void KSimSetQueryFault(int32_t card, int32_t fail, int32_t nameSize)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    if (Card *c = bank.CardAt(card)) {
        // Any value but -1 is reported as given, nonsense included.
        c->SetQueryFault(fail != 0, nameSize == -1 ? std::nullopt : std::optional(nameSize));
    }
}

KELDAX_EXPORT void KSimSetCardName(int32_t card, const char *name)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    if (Card *c = bank.CardAt(card))
        c->SetName(name ? name : "");
}

// The data is stored before the interrupt is raised, under one hold of the mutex, so no call that
// takes the mutex comes in between. With null data or a length below 1 the interrupt is still
// raised, on the data the card already has.
KELDAX_EXPORT void KSimInjectIRQ(int32_t card, const uint8_t *data, int32_t length)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    Card *c = bank.CardAt(card);
    if (!c || c->Groups() == 0)
        return;  // plain cards have no interrupt source
    if (data && length > 0)
        c->SetCOSData(data, length);
    c->RaiseInterrupt();
}

// The result tells whether the card exists, not whether inputs were set: null data or a length
// below 1 sets nothing and still returns 1.
KELDAX_EXPORT int32_t KSimSetInputs(int32_t card, const uint8_t *data, int32_t length)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    Card *c = bank.CardAt(card);
    if (c && data && length > 0)
        c->SetInputs(data, length);
    return c ? 1 : 0;
}

KELDAX_EXPORT void KSimFailNextWait(int32_t card, int32_t errorCode)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    if (Card *c = bank.CardAt(card))
        c->FailNextWait(errorCode);
}

KELDAX_EXPORT void KSimSetAutoIRQ(int32_t card, int32_t perSecond)
{
    Bank &bank = TheBank();
    {
        BankLock lock(bank.Mutex());
        Card *c = bank.CardAt(card);
        const bool storm = perSecond == KSIM_STORM;
        if (!c || (c->Groups() == 0 && storm))
            return;  // a plain card has no waits to pace a storm
        if (!storm && (perSecond < 0 || perSecond > MaxRate))
            return;
        c->SetAutoRate(storm ? RateStorm : perSecond);
    }
    bank.RatesChanged();
}

// Reads back the rate as stored, so after a clamp it differs from the one asked for. An unknown
// card gives 0, the same as a card whose rate is 0.
KELDAX_EXPORT int32_t KSimAutoIRQRate(int32_t card)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    Card *c = bank.CardAt(card);
    return c ? (c->AutoRate() == RateStorm ? KSIM_STORM : c->AutoRate()) : 0;
}

KELDAX_EXPORT int64_t KSimIRQsDelivered(int32_t card)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    Card *c = bank.CardAt(card);
    return c ? c->Delivered() : 0;
}

// Time and count are read under one hold of the mutex so that they match. The time is in
// nanoseconds since Clock's epoch, 0 for an unknown card; raisedNs may be null.
KELDAX_EXPORT int64_t KSimLastDeliveredIRQ(int32_t card, int64_t *raisedNs)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    Card *c = bank.CardAt(card);
    if (raisedNs) {
        const auto raised = c ? c->LastDeliveryRaisedAt().time_since_epoch() : Clock::duration::zero();
        *raisedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(raised).count();
    }
    return c ? c->Delivered() : 0;
}

KELDAX_EXPORT int32_t KSimPendingWaits(int32_t card)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    Card *c = bank.CardAt(card);
    return c && c->WaitPending() ? 1 : 0;
}

// Returns the size needed with the terminator, however much was copied: for the path "/a/b" and
// capacity 3 the buffer gets "/a" and the result is 5. A null buffer or capacity 0 just asks for
// the size.
KELDAX_EXPORT int32_t KSimBankFile(char *buffer, int32_t capacity)
{
    const std::string &path = TheBank().Path();  // fixed once the bank is open
    if (buffer && capacity > 0) {
        const std::size_t kept = std::min(path.size(), std::size_t(capacity - 1));
        std::memcpy(buffer, path.data(), kept);
        buffer[kept] = '\0';
    }
    return std::int32_t(path.size() + 1);
}

KELDAX_EXPORT void KSimSignalInLock(int32_t signal)
{
    SignalInNextLock(signal);
}

KELDAX_EXPORT void KSimRecordCalls(int32_t on)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    bank.Calls().SetOn(on != 0);
}

KELDAX_EXPORT void KSimClearCalls(void)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    bank.Calls().Clear();
}

KELDAX_EXPORT int32_t KSimCallCount(void)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    return bank.Calls().Count();
}

KELDAX_EXPORT int32_t KSimGetCall(int32_t index, KSimCall *out)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    return out && bank.Calls().Get(index, *out) ? 1 : 0;
}

namespace {

template <std::size_t size>
void CopyText(char (&to)[size], const std::string &text)
{
    // Longer text is cut to leave room for the terminator: an array of 8 keeps 7 characters.
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(to, text.data(), length);
    to[length] = '\0';
}

}  // namespace

// Returns the number of live banks even when capacity is smaller, so a caller can see that its
// array was too short. With null banks nothing is filled in.
KELDAX_EXPORT int32_t KSimLiveBanks(KSimBankInfo *banks, int32_t capacity)
{
    const std::vector<LiveBank> live = LiveBanks();
    for (std::size_t i = 0; banks && i < live.size() && i < std::size_t(std::max(capacity, 0)); ++i) {
        KSimBankInfo &info = banks[i];
        CopyText(info.name, live[i].name);
        CopyText(info.cards, live[i].cards);
        CopyText(info.path, live[i].path);
        // The count is the full number, while only as many programs as fit are copied below;
        // unused places hold 0.
        info.programCount = std::int32_t(live[i].programs.size());
        std::fill(std::begin(info.programs), std::end(info.programs), 0);
        std::copy_n(live[i].programs.begin(), std::min(live[i].programs.size(), std::size(info.programs)),
                    info.programs);
        info.ageNs = live[i].age ? std::int64_t(live[i].age->count()) : -1;
    }
    return std::int32_t(live.size());
}
