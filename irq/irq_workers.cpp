#include "irq/irq_workers.h"

#include "irq/blocking_handoff.h"
#include "irq/irq_thread.h"

#include <algorithm>
#include <chrono>

namespace kirq {
using namespace kcards;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto GiveUpAfter = std::chrono::seconds(1);
// A worker told to stop may enter its wait just after the abort that was to
// end it; the abort is repeated this often until it has ended.
constexpr int AbortRetryMilliseconds = 50;
constexpr int FinalAbortRetryMilliseconds = 10;

}  // namespace

IRQWorkers::IRQWorkers(const keldax::Driver &driver, IRQReports reports)
    : driver_(driver), reports_(std::move(reports)), handoff_(std::make_shared<BlockingHandoff>(&uiContext_))
{
    abortRetry_.setInterval(AbortRetryMilliseconds);
    QObject::connect(&abortRetry_, &QTimer::timeout, &uiContext_, [this] { RepeatAborts(); });
}

IRQWorkers::~IRQWorkers()
{
    // From here on no report reaches the core, and a worker inside a
    // hand-off returns at once.
    handoff_->Close();
    const Clock::time_point giveUp = Clock::now() + GiveUpAfter;
    for (;;) {
        ReapEnded();
        if (workers_.empty() || Clock::now() >= giveUp)
            break;
        for (const auto &worker : workers_)
            worker->RequestStop();
        AbortWaitsOfStoppingWorkers();
        workers_.front()->WaitForEnd(std::chrono::milliseconds(FinalAbortRetryMilliseconds));
    }
    // A worker still running is stuck in a driver that ignores aborts.
    // Deleting its thread would end the process, so it is left to the exit.
    for (auto &stuck : workers_) {
        stuck->LetGo();
        (void)stuck.release();
    }
}

void IRQWorkers::Start(std::int32_t card, std::int32_t groups)
{
    ReapEnded();
    auto worker = std::make_unique<TIRQThread>(driver_, card, groups, handoff_, reports_);
    worker->Start();
    workers_.push_back(std::move(worker));
}

bool IRQWorkers::Stop(std::int32_t card)
{
    ReapEnded();
    bool any = false;
    for (const auto &worker : workers_) {
        if (worker->CardNum != card || !worker->Detecting() || worker->StopRequested())
            continue;
        worker->RequestStop();
        any = true;
    }
    if (any && !abortRetry_.isActive())
        abortRetry_.start();
    return any;
}

std::size_t IRQWorkers::LiveWorkers() const
{
    return std::size_t(
        std::count_if(workers_.begin(), workers_.end(), [](const auto &worker) { return !worker->Ended(); }));
}

void IRQWorkers::ReapEnded()
{
    const auto ended = std::stable_partition(workers_.begin(), workers_.end(),
                                             [](const auto &worker) { return !worker->Ended(); });
    for (auto worker = ended; worker != workers_.end(); ++worker)
        (*worker)->Join();  // the thread's own last steps; at most a moment
    workers_.erase(ended, workers_.end());
}

bool IRQWorkers::AbortWaitsOfStoppingWorkers()
{
    bool stopping = false;
    for (const auto &worker : workers_) {
        if (!worker->StopRequested() || worker->Ended())
            continue;
        stopping = true;
        if (worker->Waiting())
            driver_.AbortRequest(worker->CardNum);
    }
    return stopping;
}

void IRQWorkers::RepeatAborts()
{
    if (!AbortWaitsOfStoppingWorkers())
        abortRetry_.stop();
}

std::unique_ptr<IRQDetection> MakeIRQWorkers(const keldax::Driver &driver, IRQReports reports)
{
    return std::make_unique<IRQWorkers>(driver, std::move(reports));
}

}  // namespace kirq
