#include "irq/irq_thread.h"

#include "cards/driver_info.h"
#include "driver/irq_time.h"
#include "driver/keldax.h"
#include "driver/keldax_functions.h"
#include "driver/keldax_registers.h"
#include "irq/blocking_handoff.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace kirq {
using namespace kcards;

// The driver fills group count x 3 bytes; the buffer's groups must be exactly that.
static_assert(sizeof(TCOSGroup) == keldax::COSBytesPerGroup);

TIRQThread::TIRQThread(const keldax::Driver &driver, std::int32_t cardNum, std::int32_t cosGroups,
                       std::shared_ptr<BlockingHandoff> handoff, IRQReports reports)
    : COSGroups(cosGroups), CardNum(cardNum), driver_(driver),
      irqTime_(DriverFunction<std::uint64_t()>(driver_, keldax::IRQTimeSymbol)), handoff_(std::move(handoff)),
      reports_(std::move(reports))
{
}

// The worker starts with every signal blocked, so that a user's Ctrl-C or
// kill reaches the program's own thread, which handles it, and never lands
// inside the driver's wait (ending it as an error, or, under a sanitizer
// that defers signals, never handled at all).
void TIRQThread::Start()
{
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    thread_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Named, so a worker is told from the program's other threads: in top -H,
    // a debugger, and a test that looks for one left behind.
    pthread_setname_np(thread_.native_handle(), WorkerThreadName);
}

void TIRQThread::Run()
{
    Execute();
    std::lock_guard lock(endMutex_);
    ended_ = true;
    endChanged_.notify_all();
}

bool TIRQThread::WaitForEnd(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(endMutex_);
    return endChanged_.wait_for(lock, timeout, [this] { return ended_.load(); });
}

void TIRQThread::Join()
{
    if (thread_.joinable())
        thread_.join();
}

void TIRQThread::LetGo()
{
    thread_.detach();
}

void TIRQThread::Execute()
{
    Buffer.assign(std::size_t(std::max(COSGroups, 0)), TCOSGroup{});
    auto *const bytes = reinterpret_cast<std::uint8_t *>(Buffer.data());
    for (;;) {
        waiting_ = true;
        if (stopRequested_) {
            ErrorCode = KELDAX_ERROR_ABORTED;
            break;
        }
        const bool interrupted = driver_.COSWaitForIRQ(CardNum, COSGroups, bytes) != 0;
        const int reason = errno;
        // Before the hand-off, however long the UI thread takes. The kernel
        // stamps with CLOCK_MONOTONIC, the clock EventClock reads.
        const std::uint64_t stamped = interrupted && irqTime_ ? irqTime_() : 0;
        BufferTime = stamped != 0 ? EventTime(std::chrono::nanoseconds(stamped)) : EventClock::now();
        waiting_ = false;
        if (!interrupted) {
            // A stop asked for is an abort, whatever else ended the wait.
            ErrorCode = stopRequested_ ? std::uint32_t(KELDAX_ERROR_ABORTED) : std::uint32_t(reason);
            break;
        }
        if (!handoff_->Synchronize([this] { SyncIRQ(); })) {
            detecting_ = false;
            return;  // the core is gone, and with it anyone to tell
        }
    }
    waiting_ = false;
    detecting_ = false;
    handoff_->Synchronize([this] { SyncDone(); });
}

void TIRQThread::SyncIRQ()
{
    reports_.irq(CardNum, Buffer, BufferTime);
}

void TIRQThread::SyncDone()
{
    reports_.done(CardNum, ErrorCode);
}

}  // namespace kirq
