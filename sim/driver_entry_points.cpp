// The driver's twelve functions (driver/keldax.h) over the simulated bank.
// Each holds the bank mutex for its whole call (a wait releases it while it
// sleeps) and leaves one entry in the call record. Replaying, each asks the
// replay once, with what it gives when it fails, before it acts.
#include "driver/keldax.h"
#include "driver/keldax_limits.h"
#include "sim/cards/wait_gate.h"
#include "driver/library_kit.h"
#include "sim/sim_bank.h"

#include <cerrno>

using namespace ksim;

namespace {

constexpr int BadArgument = EINVAL;
// What a call that fails as the driver fails returns; reads give all ones.
constexpr std::int32_t Failed = 0;
using keldax::AllOnes;

// The card is read first, even while replaying; its value, or all ones for an unknown card, stands
// when the replay has no answer. For width 4, all ones becomes -1 in the signed result.
std::int32_t RelIn(const char *function, std::int32_t card, std::int32_t offset, int width)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    Card *c = bank.CardAt(card);
    auto value = std::int32_t(c ? c->Read(offset, width) : AllOnes(width));
    if (Replay *replay = bank.Replaying())
        value = replay->Read(function, card, offset, std::int32_t(AllOnes(width))).Or(value);
    bank.Calls().Add(function, card, offset, 0, value);
    return value;
}

// The replay is asked before the card is touched, since an answer that fails must keep the write
// from the card. Otherwise the card is written even when the replay supplies the result.
std::int32_t RelOut(const char *function, std::int32_t card, std::int32_t offset, std::int32_t value, int width)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    Card *c = bank.CardAt(card);
    ReplayAnswer<std::int32_t> answer;
    if (Replay *replay = bank.Replaying())
        answer = replay->Write(function, card, offset, value, Failed);
    if (c && !answer.fails)
        c->Write(offset, width, std::uint32_t(value));
    const std::int32_t result = answer.Or(c ? 1 : 0);
    bank.Calls().Add(function, card, offset, value, result);
    return result;
}

// The simulator's own wait, when the replay gives no answer.
WaitAnswer SimulatedWait(Bank &bank, BankLock &lock, std::int32_t card, std::int32_t groups, std::uint8_t *data)
{
    // Arguments are checked before the card is looked up, so a bad group count on an unknown card
    // gives EINVAL rather than DriverError.
    int error = 0;
    if (groups <= 0 || groups > keldax::MaxCOSGroups || !data)
        error = BadArgument;
    else if (Card *c = bank.CardAt(card))
        error = c->Wait(lock, groups, data);
    else
        error = DriverError;
    return {error == 0 ? 1 : 0, error};
}

}  // namespace

KELDAX_EXPORT int32_t GetNumCards(void)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    std::int32_t n = bank.CardCount();
    if (Replay *replay = bank.Replaying())
        n = replay->Count(Failed).Or(n);
    bank.Calls().Add("GetNumCards", 0, 0, 0, n);
    return n;
}

KELDAX_EXPORT int32_t QueryCardInfo(int32_t card, int32_t *deviceId, int32_t *base, int32_t *nameSize,
                                    char *name)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    // nameSize is both in and out: the capacity must be read before the reported size overwrites
    // it. A null nameSize counts as capacity 0.
    const std::int32_t capacity = nameSize ? *nameSize : 0;
    std::int32_t result = 0;
    ReplayAnswer<std::int32_t> answer;
    if (Replay *replay = bank.Replaying())
        answer = replay->Query(card, deviceId != nullptr, base != nullptr, nameSize != nullptr, name != nullptr,
                               Failed);
    // A failed answer takes the path of an unknown card: the outs are zeroed, and name is emptied
    // if it has room. A card set to fail its query instead fills the outs and still gives 0.
    if (Card *c = answer.fails ? nullptr : bank.CardAt(card)) {
        if (deviceId)
            *deviceId = c->DeviceId();
        if (base)
            *base = c->Base();
        const std::int32_t reported = c->ReportName(name, capacity);
        if (nameSize)
            *nameSize = reported;
        result = c->QueryFails() ? 0 : 1;
    } else {
        if (deviceId)
            *deviceId = 0;
        if (base)
            *base = 0;
        if (nameSize)
            *nameSize = 0;
        if (name && capacity > 0)
            name[0] = '\0';
    }
    result = answer.Or(result);
    bank.Calls().Add("QueryCardInfo", card, 0, 0, result);
    return result;
}

// The system port is answered by the bank itself, before any card is looked up, and a port without
// a card reads as UnansweredByte. Other ports become offsets from the card's base: with base
// 0x300, port 0x304 reads offset 4.
KELDAX_EXPORT int32_t InPortB(int32_t port)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    std::int32_t value = UnansweredByte;
    if (port == keldax::SystemPort)
        value = bank.SystemPortValue();
    else if (Card *c = bank.CardAtPort(port))
        value = std::int32_t(c->Read(port - c->Base(), 1));
    if (Replay *replay = bank.Replaying())
        value = replay->Read("InPortB", port, 0, UnansweredByte).Or(value);
    bank.Calls().Add("InPortB", port, 0, 0, value);
    return value;
}

KELDAX_EXPORT int32_t OutPortB(int32_t port, int32_t value)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    ReplayAnswer<std::int32_t> answer;
    if (Replay *replay = bank.Replaying())
        answer = replay->Write("OutPortB", port, 0, value, Failed);
    std::int32_t result = 0;
    // A write to the system port, or to a port without a card, reaches no card and gives 0 unless
    // the replay has a result for it.
    if (port != keldax::SystemPort && !answer.fails) {
        if (Card *c = bank.CardAtPort(port)) {
            c->Write(port - c->Base(), 1, std::uint32_t(value));
            result = 1;
        }
    }
    result = answer.Or(result);
    // Arguments are recorded in call order, so the value sits where the Rel calls have their
    // offset.
    bank.Calls().Add("OutPortB", port, value, 0, result);
    return result;
}

KELDAX_EXPORT int32_t RelInPortB(int32_t card, int32_t offset) { return RelIn("RelInPortB", card, offset, 1); }
KELDAX_EXPORT int32_t RelInPort(int32_t card, int32_t offset) { return RelIn("RelInPort", card, offset, 2); }
KELDAX_EXPORT int32_t RelInPortL(int32_t card, int32_t offset) { return RelIn("RelInPortL", card, offset, 4); }

KELDAX_EXPORT int32_t RelOutPortB(int32_t card, int32_t offset, int32_t value)
{
    return RelOut("RelOutPortB", card, offset, value, 1);
}
KELDAX_EXPORT int32_t RelOutPort(int32_t card, int32_t offset, int32_t value)
{
    return RelOut("RelOutPort", card, offset, value, 2);
}
KELDAX_EXPORT int32_t RelOutPortL(int32_t card, int32_t offset, int32_t value)
{
    return RelOut("RelOutPortL", card, offset, value, 4);
}

KELDAX_EXPORT int32_t COSWaitForIRQ(int32_t card, int32_t groups, uint8_t *data)
{
    PassWaitGate();
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    ReplayAnswer<WaitAnswer> replayed;
    if (Replay *replay = bank.Replaying())
        replayed = replay->Wait(lock, bank.CardAt(card), card, groups, data, WaitAnswer{Failed, DriverError});
    const WaitAnswer answer = replayed.value ? *replayed.value : SimulatedWait(bank, lock, card, groups, data);
    bank.Calls().Add("COSWaitForIRQ", card, groups, 0, answer.result);
    lock.Unlock();
    return keldax::EndWait(answer.result, answer.error);
}

KELDAX_EXPORT int32_t AbortRequest(int32_t card)
{
    Bank &bank = TheBank();
    BankLock lock(bank.Mutex());
    Card *c = bank.CardAt(card);
    ReplayAnswer<std::int32_t> answer;
    if (Replay *replay = bank.Replaying())
        answer = replay->Abort(card, Failed);
    const std::int32_t result = answer.Or(!answer.fails && c && c->Abort() ? 1 : 0);
    bank.Calls().Add("AbortRequest", card, 0, 0, result);
    return result;
}
