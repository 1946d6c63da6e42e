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
    // launcher: a program and its arguments that run keldaxctl, e.g. a
    // recorder; environment: further NAME=VALUE settings for the child.
    // The child has a bank of its own unless `environment` names one
    // (KELDAX_SIM_BANK_NAME).
    KeldaxctlProcess(const QStringList &arguments, const QString &bank = {}, const QStringList &launcher = {},
                     const QStringList &environment = {});

    // Blocks until stdout holds at least `count` whole lines (or the process
    // ended); returns them.
    QStringList WaitForLines(qsizetype count);
    // Blocks until stderr holds `count` whole lines (or the process ended):
    // the note a running command starts with, and any after it; returns
    // stderr's lines.
    QStringList WaitForNote(qsizetype count = 1);
    void Signal(int signalNumber);
    // Signals keldaxctl itself, also when a launcher started it (as the
    // launcher's child): what a user does from another terminal.
    void SignalKeldaxctl(int signalNumber);
    // Whether the process ends within the time.
    bool EndsWithin(int milliseconds);
    // Blocks until the process has ended.
    KeldaxctlResult Finish();

private:
    QProcess process_;
    QByteArray out_;
    QByteArray err_;
};

// Runs keldaxctl to its end.
KeldaxctlResult RunKeldaxctl(const QStringList &arguments, const QString &bank = {},
                             const QStringList &launcher = {});

// The resolved path of our simulator's libkeldax.so beside keldaxctl: the
// driver that answers in the build tree.
QString SimulatorPath();
