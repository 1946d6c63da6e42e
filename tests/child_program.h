// Another program run beside a test, started with fork and exec. QProcess
// is not used for it: in a process with a thread running, Qt starts the
// child sharing the test's memory until it execs, after which
// ThreadSanitizer refuses to start threads and misreads the test's memory;
// a plain fork it follows.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

struct ProgramResult {
    bool exitedNormally = false;  // false: killed, or still running at the deadline
    int exitCode = -1;
    QString out;  // trimmed
    QStringList errLines;
};

class ChildProgram {
public:
    // `environment` changes the test's own for the child: NAME=VALUE sets,
    // NAME alone unsets. `launcher` comes before `path`, e.g. setpriv.
    ChildProgram(const QString &path, const QStringList &arguments, const QStringList &environment = {},
                 const QStringList &launcher = {});
    ~ChildProgram();
    ChildProgram(const ChildProgram &) = delete;
    ChildProgram &operator=(const ChildProgram &) = delete;

    // Blocks until stdout holds this whole line; false if the program ended
    // or the deadline passed first.
    bool WaitForLine(const QString &line);
    // SIGKILL, and waits for the end.
    void Kill();
    // Blocks until the program stops (SIGSTOP); false when it ended instead.
    bool WaitUntilStopped();
    // SIGCONT: a stopped program goes on.
    void Continue();
    // Waits for the end (up to the deadline) and collects the output.
    ProgramResult Finish();

private:
    // Reads what is there within `milliseconds`; false once both pipes ended.
    bool Read(int milliseconds);

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    QByteArray outText_, errText_;
    int status_ = -1;  // from waitpid, once reaped
};

// Runs a program to its end.
ProgramResult RunProgram(const QString &path, const QStringList &arguments, const QStringList &environment = {});
