// Blocking hand-off from a worker thread to the UI thread.
//
// A worker calls Synchronize(task): the task runs on the UI thread and the
// worker waits until it has run. Once the UI side calls Close(), no task runs
// any more and every worker waiting in Synchronize returns false at once, so
// a worker never reaches a core (or anything else on the UI side) that is
// gone.
#pragma once

#include <functional>
#include <memory>

class QObject;

namespace kirq {

class BlockingHandoff {
public:
    // receiver: an object living on the UI thread that outlives every task
    // posted before Close().
    explicit BlockingHandoff(QObject *receiver);
    BlockingHandoff(const BlockingHandoff &) = delete;
    BlockingHandoff &operator=(const BlockingHandoff &) = delete;

    // Worker side. True when the task ran, false when the hand-off is closed.
    bool Synchronize(std::function<void()> task);

    // UI side.
    void Close();

private:
    // Shared with the UI-side object that runs the tasks, which may see
    // this hand-off go first.
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace kirq
