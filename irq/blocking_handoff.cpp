#include "irq/blocking_handoff.h"

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <mutex>

struct BlockingHandoff::Shared {
    std::mutex mutex;
    std::condition_variable changed;  // a task ran, or the hand-off closed
    bool closed = false;
    QObject *receiver;  // alive while not closed
};

BlockingHandoff::BlockingHandoff(QObject *receiver) : shared_(std::make_shared<Shared>())
{
    shared_->receiver = receiver;
}

bool BlockingHandoff::Synchronize(std::function<void()> task)
{
    auto ran = std::make_shared<bool>(false);
    std::unique_lock lock(shared_->mutex);
    if (shared_->closed)
        return false;
    // Posted under the lock, so the receiver cannot be closed and gone meanwhile.
    QMetaObject::invokeMethod(
        shared_->receiver,
        [shared = shared_, ran, task = std::move(task)] {
            {
                std::lock_guard check(shared->mutex);
                if (shared->closed)
                    return;  // the worker has left already; so may the window
            }
            // Not closed, so the worker is still waiting below and whatever
            // the task refers to is alive. Run unlocked: Close() comes only
            // from this thread, never while the task runs.
            task();
            std::lock_guard done(shared->mutex);
            *ran = true;
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
    shared_->changed.wait(lock, [&] { return *ran || shared_->closed; });
    return *ran;
}

void BlockingHandoff::Close()
{
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->changed.notify_all();
}
