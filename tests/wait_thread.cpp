/*
 * Runs one blocking driver wait on a thread of its own and passes the outcome back through a
 * promise, whose shared future the destructor, Finished and Outcome all consult.
 */
#include "tests/wait_thread.h"

#include <QDeadlineTimer>
#include <QtGlobal>

#include <cerrno>
#include <unistd.h>

namespace waittest {

// thread_ is declared last in the class, so the promise, future and tid_ exist before the new
// thread touches them.
WaitThread::WaitThread(const keldax::Driver &driver, std::int32_t card, std::int32_t groups, WaitEnder end,
                       bool data)
    : card_(card), end_(end), future_(promise_.get_future().share()),
      thread_([this, wait = driver.COSWaitForIRQ, groups, data] {
          tid_ = gettid();
          WaitOutcome outcome;
          outcome.data.fill(Guard);
          // errno is per thread, so it is cleared and read right around the call; a wait that
          // leaves it alone reports 0.
          errno = 0;
          outcome.result = wait(card_, groups, data ? outcome.data.data() : nullptr);
          outcome.error = errno;
          promise_.set_value(outcome);
      })
{
}

WaitThread::~WaitThread()
{
    QDeadlineTimer deadline(DeadlineMs);
    while (!Finished() && !deadline.hasExpired()) {
        end_(card_);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!Finished())
        qFatal("a wait on card %d could not be ended", card_);
    thread_.join();
}

bool WaitThread::Finished() const
{
    return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::optional<WaitOutcome> WaitThread::Outcome()
{
    if (future_.wait_for(Deadline) != std::future_status::ready)
        return std::nullopt;
    // A shared future keeps its value, so Outcome may be asked again.
    return future_.get();
}

bool IsDriverError(int error)
{
    return error > 0 && error != KELDAX_ERROR_WAIT_PENDING && error != KELDAX_ERROR_ABORTED;
}

}  // namespace waittest
