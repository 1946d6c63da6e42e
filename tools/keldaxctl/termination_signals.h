// The signals that end a running command, as a Qt signal on the thread that
// owns this object: SIGINT (Ctrl-C), SIGTERM, SIGHUP (the terminal or the
// ssh session went) and SIGPIPE (whoever reads our output went). Any of them
// would otherwise kill the process and leave a request pending on the card.
// The handler only writes the signal's number to a socket pair (no Qt calls
// there); the event loop reads it and emits received(). One instance at a
// time; the default handlers come back when it goes.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace kctl {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    // Once per wake-up of the event loop, with the first of the signals that
    // arrived since the last one.
    void received(int signalNumber);

private:
    void Drain();

    int fds_[2] = {-1, -1};
    QSocketNotifier *notifier_ = nullptr;
};

}  // namespace kctl
