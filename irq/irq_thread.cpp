#include "irq/irq_thread.h"

#include "irq/blocking_handoff.h"

TIRQThread::TIRQThread(TMainForm *form, std::shared_ptr<BlockingHandoff> handoff)
    : form_(form), handoff_(std::move(handoff)) {}
void TIRQThread::Execute() {}
void TIRQThread::SyncIRQ() {}
void TIRQThread::SyncDone() {}
void StopIRQWorkers() {}
