// The worker that waits for a card's change-of-state interrupts.
#pragma once

#include "cards/card_data.h"

#include <QThread>

#include <cstddef>
#include <cstdint>
#include <memory>

class BlockingHandoff;
class TMainForm;

class TIRQThread : public QThread {
public:
    // A new worker, not started yet. It belongs to the process-wide set of
    // live workers, which deletes it once it has ended; the window keeps no
    // reference to it.
    static TIRQThread &Create(TMainForm *form, std::shared_ptr<BlockingHandoff> handoff);

    std::int32_t COSGroups = 0;
    std::int32_t CardNum = 0;
    TCOSData Buffer;
    std::uint32_t ErrorCode = 0;

protected:
    void run() override;

private:
    TIRQThread(TMainForm *form, std::shared_ptr<BlockingHandoff> handoff);

    void Execute();
    void SyncIRQ();
    void SyncDone();

    TMainForm *form_;  // used only inside hand-offs, which never run once it is gone
    std::shared_ptr<BlockingHandoff> handoff_;
};

// Ends every worker still alive: aborts their waits and joins them, giving up
// on a worker after about a second (a driver that ignores aborts). Called once
// the event loop has ended, and by tests between windows; the windows'
// hand-offs must be closed by then, or a worker handing over a result would
// wait for a UI thread that is busy here.
void StopIRQWorkers();

// Workers started and not yet deleted: waiting, handing over, or ended but
// not yet reaped by the event loop.
std::size_t LiveIRQWorkers();
