// The worker that waits for one card's change-of-state interrupts, on a
// thread of its own.
//
// A plain std::thread, joined: a QThread is detached, and its wait()
// returns before the thread has ended, while the thread's last steps still
// hold Qt's data of the thread; a program that ended at that moment lost it
// (LeakSanitizer saw it). A join returns once the thread is gone.
#pragma once

#include "cards/card_data.h"
#include "cards/event_time.h"
#include "cards/irq_detection.h"
#include "driver/keldax_functions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace kirq {

class BlockingHandoff;

// Every worker thread's name (at most 15 characters, the kernel's limit).
constexpr char WorkerThreadName[] = "keldax-irq";

class TIRQThread {
public:
    // A worker for the card, not started yet. Its reports run on the UI
    // thread through the hand-off while the worker waits there.
    TIRQThread(const keldax::Driver &driver, std::int32_t cardNum, std::int32_t cosGroups,
               std::shared_ptr<BlockingHandoff> handoff, kcards::IRQReports reports);
    // Joined or let go (Join, LetGo) before.
    ~TIRQThread() = default;
    TIRQThread(const TIRQThread &) = delete;
    TIRQThread &operator=(const TIRQThread &) = delete;

    void Start();

    const std::int32_t COSGroups;
    const std::int32_t CardNum;

    // Any thread. The worker ends after its current wait or hand-off, and
    // reports its end as aborted.
    void RequestStop() { stopRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }
    // False once the worker has taken the reason its waiting ended with and
    // is only left to report it: a stop asked for then has nothing to stop.
    bool Detecting() const { return detecting_; }
    // Whether the worker is in, or about to enter, the driver's wait: only
    // then can AbortRequest be what it needs to end.
    bool Waiting() const { return waiting_; }
    // Set by the worker as the very last thing it does.
    bool Ended() const { return ended_; }
    // Whether it ended within `timeout`.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    // Once Ended(): waits for the thread to be gone, its last steps with it.
    void Join();
    // A worker stuck in a driver that ignores aborts: its thread goes on
    // alone, and this object must outlive it (never deleted).
    void LetGo();

private:
    void Run();
    void Execute();
    void SyncIRQ();
    void SyncDone();

    // Filled by the driver during a wait and read only inside SyncIRQ, while
    // the worker is blocked in the hand-off; the report copies it.
    kcards::TCOSData Buffer;
    kcards::EventTime BufferTime;  // the interrupt's: its kernel's time, else when its wait returned
    std::uint32_t ErrorCode = 0;  // why the last wait returned 0

    const keldax::Driver driver_;  // its own copy: read on the worker's thread only
    // The driver library's kernel time of the interrupt a wait returned
    // (driver/irq_time.h), else null.
    std::uint64_t (*irqTime_)() = nullptr;
    std::shared_ptr<BlockingHandoff> handoff_;
    kcards::IRQReports reports_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> detecting_{true};
    std::atomic<bool> waiting_{false};
    std::atomic<bool> ended_{false};
    std::mutex endMutex_;
    std::condition_variable endChanged_;
    std::thread thread_;
};

}  // namespace kirq
