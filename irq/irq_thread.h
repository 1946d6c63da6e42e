// The worker that waits for a card's change-of-state interrupts.
#pragma once

#include "cards/card_data.h"

#include <QThread>

#include <cstdint>
#include <memory>

class BlockingHandoff;
class TMainForm;

class TIRQThread : public QThread {
public:
    TIRQThread(TMainForm *form, std::shared_ptr<BlockingHandoff> handoff);

    std::int32_t COSGroups = 0;
    std::int32_t CardNum = 0;
    TCOSData Buffer;
    std::uint32_t ErrorCode = 0;

protected:
    void run() override { Execute(); }

private:
    void Execute();
    void SyncIRQ();
    void SyncDone();

    TMainForm *form_;
    std::shared_ptr<BlockingHandoff> handoff_;
};

// Ends every worker still alive: aborts their waits and joins them, giving up
// on a worker after about a second (a driver that ignores aborts). Called once
// the event loop has ended, and by tests between windows.
void StopIRQWorkers();
