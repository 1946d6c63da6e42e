// The interrupt workers of one card core: starts them, hands their reports
// to the core on the UI thread, stops them on request, and joins them (the
// ended ones at the next start or stop, the rest when it goes). Its
// destruction (when the core goes) aborts and joins every worker still
// alive, giving up after about a second on any that a driver never lets go.
#pragma once

#include "cards/irq_detection.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

namespace kirq {

class BlockingHandoff;
class TIRQThread;

class IRQWorkers final : public kcards::IRQDetection {
public:
    IRQWorkers(const keldax::Driver &driver, kcards::IRQReports reports);
    ~IRQWorkers() override;

    void Start(std::int32_t card, std::int32_t groups) override;
    bool Stop(std::int32_t card) override;
    std::size_t LiveWorkers() const override;

private:
    // Joins and deletes the workers that have ended.
    void ReapEnded();
    // Aborts the waits of workers told to stop; false once none is left.
    bool AbortWaitsOfStoppingWorkers();
    void RepeatAborts();

    const keldax::Driver driver_;  // handed to every worker, as are the reports
    const kcards::IRQReports reports_;
    QObject uiContext_;  // receives the hand-off's wake-ups and the abort timer on the UI thread
    std::shared_ptr<BlockingHandoff> handoff_;
    std::vector<std::unique_ptr<TIRQThread>> workers_;  // UI thread only
    QTimer abortRetry_;
};

// The factory a core takes for real workers.
std::unique_ptr<kcards::IRQDetection> MakeIRQWorkers(const keldax::Driver &driver, kcards::IRQReports reports);

}  // namespace kirq
