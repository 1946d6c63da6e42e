// The driver's twelve functions and the control API over one bank of
// simulated cards. One mutex guards the bank and the call record; a wait
// sleeps on its card's condition variable under that mutex.
#include "driver/keldax.h"
#include "sim/bank_config.h"
#include "sim/keldax_sim.h"
#include "sim/sim_card.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Answers the driver's calls from simulated cards: an exported function gets the shared Simulator,
// finds its card under the mutex, acts on it and records the call. The KSim functions change the
// same cards but are not recorded, so one thread can block in COSWaitForIRQ while another injects
// an interrupt, aborts the wait or swaps the bank. A generator thread makes the periodic input
// changes. ReplaceBank and RatesChanged take their own locks and must be called without the mutex
// held.
#define KELDAX_EXPORT extern "C" __attribute__((visibility("default")))

namespace ksim {
namespace {

constexpr std::size_t kMaxRecordedCalls = 1000000;
constexpr int kDriverError = ENODEV;  // card gone or never there
constexpr int kBadArgument = EINVAL;

class Simulator {
public:
    Simulator()
    {
        BankConfig config;
        std::string error;
        const char *env = std::getenv("KELDAX_SIM_BANK");
        if (!ParseBank(env ? env : "", config, error)) {
            std::fprintf(stderr, "KELDAX_SIM_BANK=\"%s\" is not valid: %s; using the default cards\n",
                         env, error.c_str());
            config = DefaultBank();
        }
        Install(config);
    }

    std::mutex mutex;

    // Everything below is guarded by `mutex`.
    std::vector<std::shared_ptr<Card>> cards;
    bool legacyDriverPresent = true;
    bool recording = false;
    std::vector<KSimCall> calls;

    // The pointer is good only while mutex is held, since ReplaceBank may drop the bank's
    // reference. A negative index is refused before the cast, which would turn -1 into a huge
    // unsigned value.
    Card *CardAt(std::int32_t index)
    {
        return index >= 0 && std::size_t(index) < cards.size() ? cards[std::size_t(index)].get() : nullptr;
    }

    void Record(const char *function, std::int32_t a0, std::int32_t a1, std::int32_t a2, std::int32_t result)
    {
        if (!recording || calls.size() >= kMaxRecordedCalls)
            return;
        KSimCall call{};
        std::strncpy(call.function, function, sizeof call.function - 1);
        call.args[0] = a0;
        call.args[1] = a1;
        call.args[2] = a2;
        call.result = result;
        calls.push_back(call);
    }

    // Swaps in a new bank. Waiters on the old cards still hold them and are
    // woken to return with a driver error.
    void ReplaceBank(const BankConfig &config)
    {
        // Cards are marked removed before Install drops the bank's references, so a sleeper finds
        // the flag when it wakes. The recording switch carries over to the new bank; the recorded
        // calls do not.
        std::lock_guard lifecycle(generatorLifecycle_);
        StopGenerator();
        {
            std::lock_guard lock(mutex);
            for (const auto &card : cards) {
                card->removed = true;
                card->wakeWaiter.notify_all();
            }
            Install(config);
            calls.clear();
        }
        StartGeneratorIfNeeded();
    }

    // Called after an auto rate changed.
    void RatesChanged()
    {
        std::lock_guard lifecycle(generatorLifecycle_);
        StartGeneratorIfNeeded();
    }

    // At library unload: the generator must not outlive the code it runs.
    void Shutdown()
    {
        std::lock_guard lifecycle(generatorLifecycle_);
        shutDown_ = true;
        StopGenerator();
    }

private:
    void Install(const BankConfig &config)
    {
        std::vector<std::shared_ptr<Card>> fresh;
        const Clock::time_point now = Clock::now();
        for (const CardConfig &cardSpec : config.cards) {
            fresh.push_back(std::make_shared<Card>(cardSpec));
            fresh.back()->nextAutoChange = now;
        }
        cards = std::move(fresh);
        legacyDriverPresent = config.legacyDriverPresent;
    }

    // The generator thread: one for the whole bank, alive only while some
    // card has a periodic rate. Lock order: generatorLifecycle_, then mutex.
    void StartGeneratorIfNeeded()
    {
        if (shutDown_)
            return;
        {
            std::lock_guard lock(mutex);
            const bool needed = std::any_of(cards.begin(), cards.end(),
                                            [](const auto &c) { return c->autoRate > 0; });
            if (!needed)
                return;
            // The flag is cleared under mutex, by the loop as it ends or by StopGenerator after
            // its join. If it is still set here, the thread has not decided to end and will see
            // the new rates.
            if (generatorRunning_) {
                generatorWake_.notify_all();  // a rate changed: reschedule
                return;
            }
            generatorRunning_ = true;
            generatorStop_ = false;
        }
        // A thread that has returned stays joinable, and assigning over a joinable std::thread
        // calls std::terminate, so the old one is joined first.
        if (generator_.joinable())
            generator_.join();  // it ended by itself when rates went to 0
        generator_ = std::thread([this] { GeneratorLoop(); });
    }

    void StopGenerator()
    {
        {
            // This lock is dropped before the join: the loop must take mutex again to leave its
            // wait, so joining while holding it would deadlock.
            std::lock_guard lock(mutex);
            generatorStop_ = true;
            generatorWake_.notify_all();
        }
        if (generator_.joinable())
            generator_.join();
        std::lock_guard lock(mutex);
        generatorStop_ = false;
        generatorRunning_ = false;
    }

    // Holds mutex except while waiting, so the bank cannot change during a pass. A pass makes the
    // changes that are due, then sleeps until the earliest next one or a notification. With no
    // rate left it clears generatorRunning_ and returns; a later StartGeneratorIfNeeded joins it
    // and starts a new thread.
    void GeneratorLoop()
    {
        std::unique_lock lock(mutex);
        while (!generatorStop_) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            bool any = false;
            for (const auto &card : cards) {
                if (card->autoRate <= 0)
                    continue;
                any = true;
                const auto period = std::chrono::nanoseconds(1000000000 / card->autoRate);
                if (card->nextAutoChange <= now) {
                    card->ChangeInputsOnce();
                    card->RaiseInterrupt();
                    card->nextAutoChange += period;
                    // At 100 a second the period is 10 ms: a change due at 0 but served at 35
                    // moves to 10, which is still past, so the next is set to 45 and the missed
                    // ones are skipped.
                    if (card->nextAutoChange <= now)  // fell behind: no burst to catch up
                        card->nextAutoChange = now + period;
                }
                next = std::min(next, card->nextAutoChange);
            }
            if (!any) {
                generatorRunning_ = false;
                return;
            }
            generatorWake_.wait_until(lock, next);
        }
    }

    // Serializes starting, joining and assigning generator_. The loop never takes it, so it can be
    // held across a join.
    std::mutex generatorLifecycle_;
    std::thread generator_;
    bool shutDown_ = false;  // under generatorLifecycle_
    // Under `mutex`:
    std::condition_variable generatorWake_;
    bool generatorRunning_ = false;
    bool generatorStop_ = false;
};

// Kept apart from the static in Sim() so that unloading can find the simulator without creating
// one.
std::atomic<Simulator *> instance{nullptr};

// Created on the first call of any exported function, reading the
// environment then. Never destroyed: a waiter still blocked at process exit
// keeps using the mutex and its card; only the generator thread is stopped.
Simulator &Sim()
{
    static Simulator *const sim = [] {
        auto *s = new Simulator;
        instance.store(s);
        s->RatesChanged();
        return s;
    }();
    return *sim;
}

struct StopGeneratorAtUnload {
    ~StopGeneratorAtUnload()
    {
        if (Simulator *s = instance.load())
            s->Shutdown();
    }
} stopGeneratorAtUnload;

// The width is in bytes: 1 gives 0xFF and 2 gives 0xFFFF. Width 4 is handled apart because
// shifting a 32-bit value by 32 is undefined.
constexpr std::uint32_t AllOnes(int width)
{
    return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

std::int32_t RelIn(const char *function, std::int32_t card, std::int32_t offset, int width)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    Card *c = sim.CardAt(card);
    const auto value = std::int32_t(c ? c->Read(offset, width) : AllOnes(width));
    sim.Record(function, card, offset, 0, value);
    return value;
}

std::int32_t RelOut(const char *function, std::int32_t card, std::int32_t offset, std::int32_t value,
                    int width)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    Card *c = sim.CardAt(card);
    if (c)
        c->Write(offset, width, std::uint32_t(value));
    sim.Record(function, card, offset, value, c ? 1 : 0);
    return c ? 1 : 0;
}

// The first card whose window of absolute ports holds the port.
Card *CardAtPort(Simulator &sim, std::int32_t port)
{
    for (const auto &card : sim.cards)
        if (port >= card->base() && port < card->base() + kPortWindow)
            return card.get();
    return nullptr;
}

constexpr std::int32_t kSystemControlPort = 0x61;

}  // namespace
}  // namespace ksim

using namespace ksim;

KELDAX_EXPORT int32_t GetNumCards(void)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    const auto n = std::int32_t(sim.cards.size());
    sim.Record("GetNumCards", 0, 0, 0, n);
    return n;
}

KELDAX_EXPORT int32_t QueryCardInfo(int32_t card, int32_t *deviceId, int32_t *base, int32_t *nameSize,
                                    char *name)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    const std::int32_t capacity = nameSize ? *nameSize : 0;
    const bool canWriteName = name && capacity > 0;
    std::int32_t result = 0;
    if (Card *c = sim.CardAt(card)) {
        if (deviceId)
            *deviceId = c->deviceId();
        if (base)
            *base = c->base();
        const auto fullSize = std::int32_t(c->name.size() + 1);
        std::int32_t reported = fullSize;
        // With the name ABC, fullSize is 4. A buffer of 3 gets AB and a terminator, and 3 is
        // reported; with no buffer the full 4 is reported, so a caller can ask for the size first.
        if (canWriteName) {
            // Cut to fit; the size then tells what the buffer holds.
            const std::int32_t kept = std::min(fullSize - 1, capacity - 1);
            std::memcpy(name, c->name.data(), std::size_t(kept));
            name[kept] = '\0';
            reported = kept + 1;
        }
        if (c->queryNameSizeForced)
            reported = c->queryNameSize;
        if (nameSize)
            *nameSize = reported;
        // A forced failure returns 0 with the outputs already filled in, unlike a missing card,
        // whose outputs are zeroed.
        result = c->queryFail ? 0 : 1;
    } else {
        if (deviceId)
            *deviceId = 0;
        if (base)
            *base = 0;
        if (nameSize)
            *nameSize = 0;
        if (canWriteName)
            name[0] = '\0';
    }
    sim.Record("QueryCardInfo", card, 0, 0, result);
    return result;
}

KELDAX_EXPORT int32_t InPortB(int32_t port)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    std::int32_t value = 0xFF;
    // The system control port is tested before the cards, so it answers even if a card's window
    // covers it. Other ports become offsets: 0x304 on a card based at 0x300 reads offset 4. A port
    // that no card holds reads 0xFF.
    if (port == kSystemControlPort)
        value = sim.legacyDriverPresent ? 0x0030 : 0xAA55;
    else if (Card *c = CardAtPort(sim, port))
        value = std::int32_t(c->Read(port - c->base(), 1));
    sim.Record("InPortB", port, 0, 0, value);
    return value;
}

KELDAX_EXPORT int32_t OutPortB(int32_t port, int32_t value)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    std::int32_t result = 0;
    if (port != kSystemControlPort) {
        if (Card *c = CardAtPort(sim, port)) {
            c->Write(port - c->base(), 1, std::uint32_t(value));
            result = 1;
        }
    }
    sim.Record("OutPortB", port, value, 0, result);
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

// Returns 1 with the data, or 0 with the reason in errno. An interrupt latched before the call is
// delivered without sleeping.
KELDAX_EXPORT int32_t COSWaitForIRQ(int32_t card, int32_t groups, uint8_t *data)
{
    Simulator &sim = Sim();
    std::unique_lock lock(sim.mutex);
    int error = 0;
    if (groups <= 0 || groups > 5 || !data) {
        error = kBadArgument;
    } else if (!sim.CardAt(card)) {
        error = kDriverError;
    } else {
        // The waiter's own reference keeps the card alive if the bank is
        // replaced meanwhile.
        const std::shared_ptr<Card> c = sim.cards[std::size_t(card)];
        // A second caller is turned away without touching the flags below, which belong to the
        // wait already asleep.
        if (c->waitPending) {
            error = KELDAX_ERROR_WAIT_PENDING;
        } else {
            c->waitPending = true;
            c->abortRequested = false;
            for (;;) {
                // One cause is taken per pass, in this order: removal, abort, injected error,
                // storm. An error wins over a latched interrupt, and the latch then stays set for
                // the next wait on this card. An injected error that loses to an abort also stays.
                if (c->removed) {
                    error = kDriverError;
                } else if (c->abortRequested) {
                    error = KELDAX_ERROR_ABORTED;
                } else if (c->failNextWait != 0) {
                    error = c->failNextWait;
                    c->failNextWait = 0;
                } else if (c->autoRate == kRateStorm && c->groups() > 0) {
                    c->ChangeInputsOnce();
                    c->interruptLatched = true;
                }
                if (error != 0 || c->interruptLatched)
                    break;
                c->wakeWaiter.wait(lock);
            }
            c->waitPending = false;
            c->abortRequested = false;
            if (error == 0) {
                c->interruptLatched = false;
                c->CopyCosData(data, groups);
                ++c->delivered;
            }
        }
    }
    const std::int32_t result = error == 0 ? 1 : 0;
    // Recorded as the wait ends, not as it starts, so an AbortRequest stands before the wait it
    // ended. A bank swap clears the record first, and the woken wait then adds itself to the
    // emptied list if recording is on.
    sim.Record("COSWaitForIRQ", card, groups, 0, result);
    lock.unlock();
    // Set last, after the unlock, so that no library call made on the way out can overwrite the
    // value the caller reads.
    if (error != 0)
        errno = error;
    return result;
}

KELDAX_EXPORT int32_t AbortRequest(int32_t card)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    std::int32_t result = 0;
    Card *c = sim.CardAt(card);
    // Only a pending wait can be aborted: without one the request returns 0 and is not kept for a
    // later wait. A second request before the waiter has woken also returns 0.
    if (c && c->waitPending && !c->abortRequested) {
        c->abortRequested = true;
        c->wakeWaiter.notify_all();
        result = 1;
    }
    sim.Record("AbortRequest", card, 0, 0, result);
    return result;
}

// ---- Control API ----

KELDAX_EXPORT int32_t KSimSetBank(const char *description)
{
    BankConfig config;
    std::string error;
    // Parsed before Sim() is touched, so a bad description returns 0 and leaves the current bank
    // and its waiters alone.
    if (!ParseBank(description ? description : "", config, error))
        return 0;
    Sim().ReplaceBank(config);
    return 1;
}

KELDAX_EXPORT void KSimSetQueryFault(int32_t card, int32_t fail, int32_t nameSize)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    if (Card *c = sim.CardAt(card)) {
        c->queryFail = fail != 0;
        // Any value but -1 is reported as given, nonsense included.
        c->queryNameSizeForced = nameSize != -1;
        c->queryNameSize = nameSize;
    }
}

KELDAX_EXPORT void KSimSetCardName(int32_t card, const char *name)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    if (Card *c = sim.CardAt(card))
        c->name = name ? name : "";
}

KELDAX_EXPORT void KSimInjectIRQ(int32_t card, const uint8_t *data, int32_t length)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    Card *c = sim.CardAt(card);
    if (!c || c->groups() == 0)
        return;  // plain cards have no interrupt source
    if (data && length > 0)
        c->SetCosData(data, length);
    c->RaiseInterrupt();
}

KELDAX_EXPORT void KSimFailNextWait(int32_t card, int32_t errorCode)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    if (Card *c = sim.CardAt(card)) {
        // A wait already asleep is woken and takes the error itself. An errorCode of 0 withdraws
        // an error not yet taken.
        c->failNextWait = errorCode;
        c->wakeWaiter.notify_all();
    }
}

KELDAX_EXPORT void KSimSetAutoIRQ(int32_t card, int32_t perSecond)
{
    Simulator &sim = Sim();
    {
        std::lock_guard lock(sim.mutex);
        Card *c = sim.CardAt(card);
        if (!c || c->groups() == 0)
            return;
        // The storm value is tested before the clamp so that it is not treated as an ordinary
        // rate. Other values are held to 0 through kMaxRate; a negative one becomes 0, which is
        // off.
        c->autoRate = perSecond == KSIM_STORM ? kRateStorm : std::clamp(perSecond, 0, kMaxRate);
        c->nextAutoChange = Clock::now();
        if (c->autoRate == kRateStorm)
            c->wakeWaiter.notify_all();  // a pending wait takes the storm at once
    }
    // Called after the block has released mutex: RatesChanged takes generatorLifecycle_ and then
    // mutex, so calling it inside would lock the same std::mutex twice and break the lock order.
    sim.RatesChanged();
}

KELDAX_EXPORT int64_t KSimIRQsDelivered(int32_t card)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    Card *c = sim.CardAt(card);
    return c ? c->delivered : 0;
}

KELDAX_EXPORT int32_t KSimPendingWaits(int32_t card)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    Card *c = sim.CardAt(card);
    return c && c->waitPending ? 1 : 0;
}

KELDAX_EXPORT void KSimRecordCalls(int32_t on)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    // Turning recording off keeps the calls already recorded; KSimClearCalls or a bank swap
    // empties the list.
    sim.recording = on != 0;
}

KELDAX_EXPORT void KSimClearCalls(void)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    sim.calls.clear();
}

KELDAX_EXPORT int32_t KSimCallCount(void)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    return std::int32_t(sim.calls.size());
}

KELDAX_EXPORT int32_t KSimGetCall(int32_t index, KSimCall *out)
{
    Simulator &sim = Sim();
    std::lock_guard lock(sim.mutex);
    // The index is checked under the lock because a clear or a bank swap may have shrunk the list
    // since KSimCallCount. When 0 is returned, out is left as it was.
    if (!out || index < 0 || std::size_t(index) >= sim.calls.size())
        return 0;
    *out = sim.calls[std::size_t(index)];
    return 1;
}
