#include "irq/irq_thread.h"

#include "driver/keldax.h"
#include "irq/blocking_handoff.h"
#include "ui/main_form.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// The driver fills group count x 3 bytes; the buffer's groups must be exactly that.
static_assert(sizeof(TCOSGroup) == 3);

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto stopTimeout = std::chrono::seconds(1);
// A worker may reach its wait only after an abort, so aborts are repeated this often.
constexpr auto abortRetry = std::chrono::milliseconds(10);

QString EndOfWaitText(std::uint32_t errorCode)
{
    switch (errorCode) {
    case KELDAX_ERROR_ABORTED:
        return QStringLiteral("IRQ request aborted.");
    case KELDAX_ERROR_WAIT_PENDING:
        return QStringLiteral("Error: this card already has a pending IRQ request. IRQ request aborted.");
    default:
        return QStringLiteral("Some error occurred in the driver. IRQ request aborted.");
    }
}

// Owns every worker from its creation until it has ended and been joined.
// A worker reports its end here under the lock, which orders all it did
// before its deletion.
class WorkerRegistry {
public:
    void Add(std::unique_ptr<TIRQThread> worker)
    {
        std::lock_guard lock(mutex_);
        live_.push_back({std::move(worker), false});
    }

    void MarkEnded(const TIRQThread *worker)
    {
        std::lock_guard lock(mutex_);
        const auto entry =
            std::find_if(live_.begin(), live_.end(), [&](const Entry &e) { return e.worker.get() == worker; });
        if (entry != live_.end())
            entry->ended = true;
        endings_.notify_all();
    }

    std::vector<std::unique_ptr<TIRQThread>> TakeEnded()
    {
        std::lock_guard lock(mutex_);
        const auto ended = std::stable_partition(live_.begin(), live_.end(), [](const Entry &e) { return !e.ended; });
        std::vector<std::unique_ptr<TIRQThread>> taken;
        for (auto entry = ended; entry != live_.end(); ++entry)
            taken.push_back(std::move(entry->worker));
        live_.erase(ended, live_.end());
        return taken;
    }

    std::vector<std::int32_t> CardsOfRunning()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::int32_t> cards;
        for (const Entry &entry : live_)
            if (!entry.ended)
                cards.push_back(entry.worker->CardNum);
        return cards;
    }

    void WaitForAllEnded(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        endings_.wait_until(lock, deadline, [this] {
            return std::all_of(live_.begin(), live_.end(), [](const Entry &e) { return e.ended; });
        });
    }

    std::size_t Count()
    {
        std::lock_guard lock(mutex_);
        return live_.size();
    }

private:
    struct Entry {
        std::unique_ptr<TIRQThread> worker;
        bool ended;
    };
    std::mutex mutex_;
    std::condition_variable endings_;
    std::vector<Entry> live_;
};

// Never destroyed: workers may still end, and be stopped, during static destruction.
WorkerRegistry &Workers()
{
    static auto *registry = new WorkerRegistry;
    return *registry;
}

// UI thread, after each worker's end.
void ReapEndedWorkers()
{
    for (const std::unique_ptr<TIRQThread> &worker : Workers().TakeEnded())
        worker->wait();  // the thread's own last steps; at most a moment
}

}  // namespace

TIRQThread &TIRQThread::Create(TMainForm *form, std::shared_ptr<BlockingHandoff> handoff)
{
    auto *worker = new TIRQThread(form, std::move(handoff));
    Workers().Add(std::unique_ptr<TIRQThread>(worker));
    connect(worker, &QThread::finished, QCoreApplication::instance(), &ReapEndedWorkers, Qt::QueuedConnection);
    return *worker;
}

TIRQThread::TIRQThread(TMainForm *form, std::shared_ptr<BlockingHandoff> handoff)
    : form_(form), handoff_(std::move(handoff))
{
}

void TIRQThread::run()
{
    Execute();
    Workers().MarkEnded(this);
}

void TIRQThread::Execute()
{
    Buffer.assign(std::size_t(std::max(COSGroups, 0)), TCOSGroup{});
    auto *const bytes = reinterpret_cast<std::uint8_t *>(Buffer.data());
    while (COSWaitForIRQ(CardNum, COSGroups, bytes) != 0) {
        if (!handoff_->Synchronize([this] { SyncIRQ(); }))
            return;  // the window is gone, and with it anyone to tell
    }
    ErrorCode = std::uint32_t(errno);
    handoff_->Synchronize([this] { SyncDone(); });
}

void TIRQThread::SyncIRQ()
{
    form_->RecordIRQ(CardNum, Buffer);
}

void TIRQThread::SyncDone()
{
    form_->LogToCard(CardNum, EndOfWaitText(ErrorCode));
}

void StopIRQWorkers()
{
    const Clock::time_point giveUp = Clock::now() + stopTimeout;
    for (;;) {
        const std::vector<std::int32_t> cards = Workers().CardsOfRunning();
        if (cards.empty() || Clock::now() >= giveUp)
            break;
        for (const std::int32_t card : cards)
            AbortRequest(card);
        Workers().WaitForAllEnded(std::min(giveUp, Clock::now() + abortRetry));
    }
    // A worker still running stays registered: deleting it would crash.
    ReapEndedWorkers();
}

std::size_t LiveIRQWorkers()
{
    return Workers().Count();
}
