// Other programs on the simulated bank, for the tests that share it across
// processes: sim_probe (one driver call each) and keldax-sim.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace simtest {

struct ProgramResult {
    bool exitedNormally = false;
    int exitCode = -1;
    QString out;  // trimmed
    QStringList errLines;
};

// A program running beside the test; `environment` adds NAME=VALUE
// settings to the test's own, so by default it is on the test's bank.
class Program {
public:
    Program(const QString &path, const QStringList &arguments, const QStringList &environment = {},
            const QStringList &launcher = {});
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Blocks until stdout holds a whole line; false if the program ended first.
    bool WaitForLine(const QString &line);
    void Kill();
    ProgramResult Finish();

private:
    QProcess process_;
    QByteArray out_;
};

QString ProbePath();
QString CommandPath();

// Runs sim_probe or keldax-sim to its end.
ProgramResult RunProbe(const QStringList &arguments, const QStringList &environment = {});
ProgramResult RunCommand(const QStringList &arguments, const QStringList &environment = {});

}  // namespace simtest
