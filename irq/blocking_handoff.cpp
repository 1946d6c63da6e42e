#include "irq/blocking_handoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace kirq {

namespace {

// A task waiting for the UI thread. It lives on its worker's stack, which is
// safe: the worker leaves Synchronize only once the task has run or the
// hand-off has closed, and closing drops every pending request.
struct Request {
    std::function<void()> task;
    bool ran = false;
};

}  // namespace

// Tasks travel in this queue under its mutex, never inside Qt's events: the
// event only wakes the UI thread, so every byte a worker hands over is
// ordered by our own lock.
struct BlockingHandoff::Shared {
    std::mutex mutex;
    std::condition_variable changed;  // a task ran, or the hand-off closed
    bool closed = false;
    // A wake-up posted whose RunPending has not begun: the tasks queued
    // meanwhile are run by it, so no other is posted (one an interrupt
    // otherwise, most of them run by the loop before their own wake-up).
    bool wakePosted = false;
    std::deque<Request *> pending;
    class Runner;
    Runner *runner = nullptr;  // alive while not closed

    // UI thread.
    void RunPending()
    {
        std::unique_lock lock(mutex);
        wakePosted = false;
        while (!closed && !pending.empty()) {
            Request *request = pending.front();
            pending.pop_front();
            lock.unlock();
            request->task();
            lock.lock();
            if (closed)
                return;  // the task closed the hand-off; its worker may have left
            request->ran = true;
            // Told with the lock free: a worker woken under it would only
            // wait again, for the lock, a thread switch there and back.
            lock.unlock();
            changed.notify_all();
            lock.lock();
        }
    }
};

// Runs the pending tasks on the UI thread when woken. A child of the
// receiver, so its wake-ups die with the receiver.
class BlockingHandoff::Shared::Runner : public QObject {
public:
    Runner(QObject *receiver, std::shared_ptr<Shared> shared) : QObject(receiver), shared_(std::move(shared)) {}

protected:
    // Every custom event a runner gets is a wake-up from Synchronize.
    void customEvent(QEvent *) override { shared_->RunPending(); }

private:
    std::shared_ptr<Shared> shared_;
};

BlockingHandoff::BlockingHandoff(QObject *receiver) : shared_(std::make_shared<Shared>())
{
    shared_->runner = new Shared::Runner(receiver, shared_);
}

bool BlockingHandoff::Synchronize(std::function<void()> task)
{
    Request request{std::move(task)};
    std::unique_lock lock(shared_->mutex);
    if (shared_->closed)
        return false;
    shared_->pending.push_back(&request);
    // Posted under the lock, so the runner cannot be closed and gone meanwhile.
    if (!shared_->wakePosted) {
        shared_->wakePosted = true;
        QCoreApplication::postEvent(shared_->runner, new QEvent(QEvent::User));
    }
    shared_->changed.wait(lock, [&] { return request.ran || shared_->closed; });
    return request.ran;
}

void BlockingHandoff::Close()
{
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->pending.clear();
    shared_->changed.notify_all();
}

}  // namespace kirq
