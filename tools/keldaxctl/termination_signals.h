// SIGINT and SIGTERM as a Qt signal on the thread that owns this object.
// The handler only writes a byte to a socket pair (no Qt calls there); the
// event loop reads it and emits received(). One instance at a time; the
// default handlers come back when it goes.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    // Once per wake-up of the event loop: signals arriving together make one.
    void received();

private:
    void Drain();

    int fds_[2] = {-1, -1};
    QSocketNotifier *notifier_ = nullptr;
};
