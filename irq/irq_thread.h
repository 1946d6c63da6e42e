// The worker that waits for one card's change-of-state interrupts.
#pragma once

#include "cards/card_data.h"
#include "cards/event_time.h"
#include "cards/irq_detection.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>

namespace kirq {

class BlockingHandoff;

class TIRQThread : public QThread {
public:
    // A worker for the card, not started yet. Its reports run on the UI
    // thread through the hand-off while the worker waits there.
    TIRQThread(std::int32_t cardNum, std::int32_t cosGroups, std::shared_ptr<BlockingHandoff> handoff,
               kcards::IRQReports reports);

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

protected:
    void run() override;

private:
    void Execute();
    void SyncIRQ();
    void SyncDone();

    // Filled by the driver during a wait and read only inside SyncIRQ, while
    // the worker is blocked in the hand-off; the report copies it.
    kcards::TCOSData Buffer;
    kcards::EventTime BufferTime;  // when the wait that filled Buffer returned
    std::uint32_t ErrorCode = 0;  // why the last wait returned 0

    std::shared_ptr<BlockingHandoff> handoff_;
    kcards::IRQReports reports_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> detecting_{true};
    std::atomic<bool> waiting_{false};
    std::atomic<bool> ended_{false};
};

}  // namespace kirq
