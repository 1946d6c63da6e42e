// A periodic timer that keeps its period: the kernel's timerfd, watched on
// the owning thread's event loop. QTimer takes each next deadline from "now"
// and so ticks about 880 times a second when asked for 1 ms.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace kcards {

class PreciseTimer : public QObject {
    Q_OBJECT

public:
    explicit PreciseTimer(QObject *parent = nullptr);
    ~PreciseTimer() override;

    // Intervals below 1 ms count as 1 ms. A running timer takes the new
    // interval at once.
    void SetInterval(int milliseconds);
    // Starting a running timer leaves it running on its old beat.
    void Start();
    void Stop();
    bool IsActive() const;

signals:
    // Once per activation, however many periods passed since the last one:
    // a late event loop sees one tick, not a burst.
    void Timeout();

private:
    void Arm(int milliseconds);
    void Expired();

    int fd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    int interval_ = 1;
    bool active_ = false;
};

}  // namespace kcards
