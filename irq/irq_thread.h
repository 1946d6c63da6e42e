// The worker that waits for one card's change-of-state interrupts.
#pragma once

#include "cards/card_data.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class BlockingHandoff;

class TIRQThread : public QThread {
public:
    // What the worker reports, each run on the UI thread through the
    // hand-off while the worker waits: an interrupt's data, and its end.
    struct Reports {
        std::function<void(std::int32_t card, const TCOSData &data)> irq;
        std::function<void(std::int32_t card, std::uint32_t errorCode)> done;
    };

    // A worker for the card, not started yet.
    TIRQThread(std::int32_t cardNum, std::int32_t cosGroups, std::shared_ptr<BlockingHandoff> handoff,
               Reports reports);

    const std::int32_t COSGroups;
    const std::int32_t CardNum;
    TCOSData Buffer;  // the driver fills it; read only inside SyncIRQ
    std::uint32_t ErrorCode = 0;

    // Any thread. The worker ends after its current wait or hand-off, and
    // reports its end as aborted.
    void RequestStop() { stopRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }
    // Until the worker has taken the reason its waiting ends with.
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

    std::shared_ptr<BlockingHandoff> handoff_;
    Reports reports_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> detecting_{true};
    std::atomic<bool> waiting_{false};
    std::atomic<bool> ended_{false};
};
