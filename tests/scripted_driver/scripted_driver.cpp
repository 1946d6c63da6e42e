// The scripted driver: every answer comes from what the test set, and every
// call is checked against the card count the test gave.
#include "tests/scripted_driver/scripted_driver.h"

#include "driver/irq_time.h"
#include "driver/keldax.h"
#include "driver/library_kit.h"
#include "driver/library_lines.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>


namespace {

// No card the program knows has more COS groups than this.
constexpr int32_t WidestCard = 5;

struct CardInfo {
    int32_t result = 0;
    int32_t deviceId = 0;
    int32_t base = 0;
    int32_t nameSize = 0;
    std::string name;
};

struct WaitOutcome {
    int32_t result = 0;
    int32_t errorCode = 0;
    std::vector<uint8_t> data;
    uint64_t at = 0;  // KeldaxIRQTime's answer after it
};

// The driver's answers and the traces its calls leave, in one object so that a reset can replace
// it whole.
struct Script {
    int32_t count = 0;
    int32_t portAnswer = 0;
    int32_t registerAnswer = 0;
    std::map<int32_t, CardInfo> cards;
    std::map<int32_t, std::deque<WaitOutcome>> waits;
    std::map<int32_t, uint64_t> abortEpoch;  // raised by each abort that found a wait
    std::map<int32_t, int32_t> pending;
    std::map<int32_t, bool> holding;  // the card's waits stop at their entry
    std::map<int32_t, int32_t> held;
    std::map<std::string, int32_t> calls;
    int32_t strays = 0;
    uint64_t resets = 0;
};

// Guards script. A blocked wait sleeps on changed with this mutex released, so other calls go on
// meanwhile.
std::mutex mutex;
std::condition_variable changed;
Script script;

// Counts the call and whether it named a card the driver does not have.
void Note(const char *function, int32_t card = 0, bool namesCard = false)
{
    // The caller must already hold mutex, which is not recursive and so cannot be locked again
    // here.
    script.calls[function] += 1;
    // With a count of 3, card 3 or -1 is a stray; with a negative count every card is.
    if (namesCard && (card < 0 || card >= script.count))
        script.strays += 1;
}

}  // namespace

KELDAX_EXPORT void KScriptReset(void)
{
    std::lock_guard lock(mutex);
    // The reset number has to outlive the state it belongs to: blocked waits compare it with the
    // one they saw at entry, and so learn that their script is gone.
    const uint64_t resets = script.resets + 1;
    script = Script{};
    script.resets = resets;
    changed.notify_all();
}

KELDAX_EXPORT void KScriptSetCardCount(int32_t count)
{
    std::lock_guard lock(mutex);
    script.count = count;
}

KELDAX_EXPORT void KScriptSetCardInfo(int32_t card, int32_t result, int32_t deviceId, int32_t base,
                               int32_t nameSize, const char *name, int32_t nameLength)
{
    std::lock_guard lock(mutex);
    script.cards[card] = {result, deviceId, base, nameSize,
                          std::string(name, name ? std::size_t(std::max(nameLength, 0)) : 0)};
}

KELDAX_EXPORT void KScriptSetPortAnswer(int32_t value)
{
    std::lock_guard lock(mutex);
    script.portAnswer = value;
}

KELDAX_EXPORT void KScriptSetRegisterAnswer(int32_t value)
{
    std::lock_guard lock(mutex);
    script.registerAnswer = value;
}

static void QueueWait(int32_t card, int32_t result, int32_t errorCode, const uint8_t *data, int32_t length, uint64_t at)
{
    std::lock_guard lock(mutex);
    WaitOutcome outcome{result, errorCode, {}, at};
    if (data && length > 0)
        outcome.data.assign(data, data + length);
    script.waits[card].push_back(std::move(outcome));
    // Waits of all cards share one condition variable, so all must wake and look at their own
    // card; waking just one could pick a wait this outcome is not for.
    changed.notify_all();
}

KELDAX_EXPORT void KScriptQueueWait(int32_t card, int32_t result, int32_t errorCode, const uint8_t *data,
                             int32_t length)
{
    QueueWait(card, result, errorCode, data, length, 0);
}

KELDAX_EXPORT void KScriptQueueIRQAt(int32_t card, const uint8_t *data, int32_t length, uint64_t at)
{
    QueueWait(card, 1, 0, data, length, at);
}

KELDAX_EXPORT void KScriptHoldWaits(int32_t card, int32_t on)
{
    std::lock_guard lock(mutex);
    script.holding[card] = on != 0;
    changed.notify_all();
}

KELDAX_EXPORT int32_t KScriptHeldWaits(int32_t card)
{
    std::lock_guard lock(mutex);
    return script.held.count(card) ? script.held[card] : 0;
}

KELDAX_EXPORT int32_t KScriptPendingWaits(int32_t card)
{
    std::lock_guard lock(mutex);
    if (card >= 0)
        return script.pending.count(card) ? script.pending[card] : 0;
    int32_t total = 0;
    for (const auto &[number, waits] : script.pending)
        total += waits;
    return total;
}

KELDAX_EXPORT int32_t KScriptCallCount(const char *function)
{
    std::lock_guard lock(mutex);
    const auto found = script.calls.find(function);
    // A name that was not called, or is misspelt, gives 0.
    return found == script.calls.end() ? 0 : found->second;
}

KELDAX_EXPORT int32_t KScriptStrayCalls(void)
{
    std::lock_guard lock(mutex);
    return script.strays;
}

KELDAX_EXPORT void KScriptSay(const char *line)
{
    keldax::LibraryLines::Lines().Say(line);
}

KELDAX_LISTEN_EXPORT
KELDAX_IRQ_TIME_EXPORT

KELDAX_EXPORT int32_t GetNumCards(void)
{
    std::lock_guard lock(mutex);
    Note("GetNumCards");
    return script.count;
}

KELDAX_EXPORT int32_t QueryCardInfo(int32_t card, int32_t *deviceId, int32_t *base, int32_t *nameSize, char *name)
{
    std::lock_guard lock(mutex);
    Note("QueryCardInfo", card, true);
    const auto found = script.cards.find(card);
    if (found == script.cards.end())
        return 0;
    const CardInfo &info = found->second;
    *deviceId = info.deviceId;
    *base = info.base;
    // Read before *nameSize is overwritten below, as it carries the buffer's size in and the
    // reported size out. With 4 passed in and a 9-byte name, 4 bytes are copied; a negative size
    // copies none.
    const std::size_t capacity = std::size_t(std::max(*nameSize, 0));
    std::memcpy(name, info.name.data(), std::min(capacity, info.name.size()));
    *nameSize = info.nameSize;
    // Can be 0 even here: a scripted failure does write the out values, unlike a card without a
    // script.
    return info.result;
}

KELDAX_EXPORT int32_t InPortB(int32_t)
{
    std::lock_guard lock(mutex);
    Note("InPortB");
    return script.portAnswer;
}

KELDAX_EXPORT int32_t OutPortB(int32_t, int32_t)
{
    std::lock_guard lock(mutex);
    Note("OutPortB");
    return 0;
}

#define REGISTER_READ(function)                    \
    KELDAX_EXPORT int32_t function(int32_t card, int32_t) \
    {                                              \
        std::lock_guard lock(mutex);               \
        Note(#function, card, true);               \
        return script.registerAnswer;              \
    }
#define REGISTER_WRITE(function)                            \
    KELDAX_EXPORT int32_t function(int32_t card, int32_t, int32_t) \
    {                                                       \
        std::lock_guard lock(mutex);                        \
        Note(#function, card, true);                        \
        return 0;                                           \
    }
REGISTER_READ(RelInPortB)
REGISTER_READ(RelInPort)
REGISTER_READ(RelInPortL)
REGISTER_WRITE(RelOutPortB)
REGISTER_WRITE(RelOutPort)
REGISTER_WRITE(RelOutPortL)

KELDAX_EXPORT int32_t COSWaitForIRQ(int32_t card, int32_t groups, uint8_t *data)
{
    std::unique_lock lock(mutex);
    Note("COSWaitForIRQ", card, true);
    // Cleared before anything can end the wait, so a failed or aborted one does not leave the time
    // of an earlier interrupt.
    keldax::LastIRQTime() = 0;
    // 0 groups with a null buffer is allowed, and so is 5 with a buffer; 6 or -1 is a stray. A
    // wait with both a wrong card and a wrong group count adds two.
    if (groups < 0 || groups > WidestCard || (groups > 0 && !data))
        script.strays += 1;

    const uint64_t resets = script.resets;
    if (script.holding[card]) {
        script.held[card] += 1;
        changed.wait(lock, [&] { return script.resets != resets || !script.holding[card]; });
        // The reset has already emptied held and pending, so a wait it ends must not count itself
        // down: that would leave -1 in the new script.
        if (script.resets != resets) {
            errno = KELDAX_ERROR_ABORTED;
            return 0;
        }
        script.held[card] -= 1;
    }
    // Taken after the hold and under the same lock as the pending count, so an abort that finds
    // this wait is sure to change the epoch it compares.
    const uint64_t epoch = script.abortEpoch[card];
    script.pending[card] += 1;
    // The condition is tested before sleeping, so a wait with an outcome already queued goes on
    // without releasing the lock, and KScriptPendingWaits does not see it.
    changed.wait(lock, [&] {
        return script.resets != resets || script.abortEpoch[card] != epoch || !script.waits[card].empty();
    });
    if (script.resets != resets) {
        errno = KELDAX_ERROR_ABORTED;
        return 0;
    }
    script.pending[card] -= 1;
    // An abort goes before a queued outcome, which stays in the queue for the card's next wait.
    if (script.abortEpoch[card] != epoch) {
        errno = KELDAX_ERROR_ABORTED;
        return 0;
    }

    const WaitOutcome outcome = std::move(script.waits[card].front());
    script.waits[card].pop_front();
    if (outcome.result == 0) {
        errno = outcome.errorCode;
        return 0;
    }
    // The group count is clamped, so a wild one writes at most 15 bytes. Data is repeated to fill:
    // 2 bytes a, b for one group give a, b, a.
    if (data)
        for (int32_t i = 0; i < std::clamp(groups, 0, WidestCard) * 3; ++i)
            data[i] = outcome.data.empty() ? 0 : outcome.data[std::size_t(i) % outcome.data.size()];
    keldax::LastIRQTime() = outcome.at;
    return outcome.result;
}

KELDAX_EXPORT int32_t AbortRequest(int32_t card)
{
    std::lock_guard lock(mutex);
    Note("AbortRequest", card, true);
    // With no wait pending the abort is not remembered: a wait that starts later blocks as usual.
    if (!script.pending.count(card) || script.pending[card] == 0)
        return 0;
    // The waits pending on the card hold the old epoch, so one raise ends them all. They leave
    // pending when they wake, so a second abort before that also returns 1.
    script.abortEpoch[card] += 1;
    changed.notify_all();
    return 1;
}
