// A periodic timer that keeps its period: the kernel's timerfd, watched on
// the owning thread's event loop. QTimer takes each next deadline from "now"
// and so ticks about 880 times a second when asked for 1 ms.
#pragma once

#include <QObject>

class QSocketNotifier;

class PreciseTimer : public QObject {
    Q_OBJECT

public:
    explicit PreciseTimer(QObject *parent = nullptr);
    ~PreciseTimer() override;

    void setInterval(int milliseconds);
    int interval() const;
    void start();
    void stop();
    bool isActive() const;

signals:
    void timeout();
};
