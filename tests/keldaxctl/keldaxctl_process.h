// keldaxctl as a child process on a bank of simulated cards.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

struct KeldaxctlResult {
    bool exitedNormally;  // false: it crashed or a signal ended it
    int exitCode;
    QStringList out;  // stdout, one entry per line
    QString err;  // stderr as it came
};

class KeldaxctlProcess {
public:
    // bank: KELDAX_SIM_BANK for the child; empty for the default bank.
    // environment: further NAME=VALUE settings for the child.
    KeldaxctlProcess(const QStringList &arguments, const QString &bank = {}, const QStringList &environment = {});

    // Blocks until stdout holds at least `count` whole lines (or the process
    // ended); returns them.
    QStringList WaitForLines(qsizetype count);
    void Signal(int signalNumber);
    // Whether the process ends within the time.
    bool EndsWithin(int milliseconds);
    // Blocks until the process has ended.
    KeldaxctlResult Finish();

private:
    QProcess process_;
    QByteArray out_;
};

// Runs keldaxctl to its end.
KeldaxctlResult RunKeldaxctl(const QStringList &arguments, const QString &bank = {});
