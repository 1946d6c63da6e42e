#include "irq/irq_thread.h"

#include "driver/keldax.h"
#include "irq/blocking_handoff.h"
#include "ui/main_form.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

// The driver fills group count x 3 bytes; the buffer's groups must be exactly that.
static_assert(sizeof(TCOSGroup) == 3);

namespace {

constexpr int stopTimeoutMilliseconds = 1000;
// A worker may reach its wait only after an abort, so aborts are repeated this often.
constexpr int abortRetryMilliseconds = 10;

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
class WorkerRegistry {
public:
    using Worker = std::unique_ptr<TIRQThread>;

    void Add(Worker worker)
    {
        std::lock_guard lock(mutex_);
        live_.push_back(std::move(worker));
    }

    std::vector<Worker> TakeFinished()
    {
        std::lock_guard lock(mutex_);
        const auto running = std::stable_partition(live_.begin(), live_.end(),
                                                   [](const Worker &worker) { return !worker->isFinished(); });
        std::vector<Worker> finished(std::make_move_iterator(running), std::make_move_iterator(live_.end()));
        live_.erase(running, live_.end());
        return finished;
    }

    std::vector<Worker> TakeAll()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(live_, {});
    }

    std::size_t Count()
    {
        std::lock_guard lock(mutex_);
        return live_.size();
    }

private:
    std::mutex mutex_;
    std::vector<Worker> live_;
};

// Never destroyed: workers may still be reaped or stopped during static destruction.
WorkerRegistry &Workers()
{
    static auto *registry = new WorkerRegistry;
    return *registry;
}

// Runs on the UI thread after each worker's end; ended workers are joined at once.
void ReapFinishedWorkers()
{
    for (const auto &worker : Workers().TakeFinished())
        worker->wait();
}

}  // namespace

TIRQThread &TIRQThread::Create(TMainForm *form, std::shared_ptr<BlockingHandoff> handoff)
{
    auto *worker = new TIRQThread(form, std::move(handoff));
    Workers().Add(std::unique_ptr<TIRQThread>(worker));
    // Reaping sweeps for ended workers rather than naming this one, so a
    // sweep that arrives after StopIRQWorkers deleted it is harmless.
    connect(worker, &QThread::finished, QCoreApplication::instance(), &ReapFinishedWorkers,
            Qt::QueuedConnection);
    return *worker;
}

TIRQThread::TIRQThread(TMainForm *form, std::shared_ptr<BlockingHandoff> handoff)
    : form_(form), handoff_(std::move(handoff))
{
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
    std::vector<std::unique_ptr<TIRQThread>> workers = Workers().TakeAll();
    const QDeadlineTimer giveUp(stopTimeoutMilliseconds);
    for (std::unique_ptr<TIRQThread> &worker : workers) {
        bool ended;
        do {
            AbortRequest(worker->CardNum);
            ended = worker->wait(QDeadlineTimer(std::min<qint64>(abortRetryMilliseconds, giveUp.remainingTime())));
        } while (!ended && !giveUp.hasExpired());
        if (!ended)
            Workers().Add(std::move(worker));  // still running: deleting it would crash
    }
}

std::size_t LiveIRQWorkers()
{
    return Workers().Count();
}
