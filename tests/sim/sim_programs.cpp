/*
 * Runs a child program in an adjusted environment and collects its output and exit state. The
 * constructor starts the process and waits until it runs, and the destructor kills one that still
 * does. WaitForLine and Finish gather standard output in out_, so what was read while waiting is
 * still part of the final result.
 */
#include "sim_programs.h"

#include "sim_test_support.h"

#include <QProcessEnvironment>

namespace simtest {

Program::Program(const QString &path, const QStringList &arguments, const QStringList &environment,
                 const QStringList &launcher)
{
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    for (const QString &setting : environment) {
        // Splits at the first = only: NAME=a=b sets NAME to a=b.
        if (setting.contains(u'='))
            childEnvironment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        else
            childEnvironment.remove(setting);  // a name alone: unset
    }
    process_.setProcessEnvironment(childEnvironment);
    // A launcher goes in front: launcher {a, b}, path P and argument x run a with the arguments b
    // P x.
    const QStringList command = launcher + QStringList{path} + arguments;
    process_.start(command.first(), command.mid(1));
    if (!process_.waitForStarted(DeadlineMs))
        qFatal("cannot start %s", qPrintable(command.first()));
}

Program::~Program()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(DeadlineMs);
    }
}

bool Program::WaitForLine(const QString &line)
{
    for (;;) {
        out_ += process_.readAllStandardOutput();
        if (QString::fromUtf8(out_).split(u'\n').contains(line))
            return true;
        // Tested after the output was searched, so the last lines of an ended program count. The
        // deadline holds for each wait for more output, not for the whole call.
        if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(DeadlineMs))
            return false;
    }
}

void Program::Kill()
{
    process_.kill();  // SIGKILL
    // Callers look at what the program left behind, so it has to be gone first.
    process_.waitForFinished(DeadlineMs);
}

ProgramResult Program::Finish()
{
    ProgramResult result;
    if (!process_.waitForFinished(DeadlineMs))
        return result;
    out_ += process_.readAllStandardOutput();
    result.exitedNormally = process_.exitStatus() == QProcess::NormalExit;
    result.exitCode = process_.exitCode();
    result.out = QString::fromUtf8(out_).trimmed();
    result.errLines = QString::fromUtf8(process_.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return result;
}

QString ProbePath() { return QStringLiteral(SIM_PROBE_PATH); }
QString CommandPath() { return QStringLiteral(KELDAX_SIM_COMMAND_PATH); }

ProgramResult RunProbe(const QStringList &arguments, const QStringList &environment)
{
    return Program(ProbePath(), arguments, environment).Finish();
}

ProgramResult RunCommand(const QStringList &arguments, const QStringList &environment)
{
    return Program(CommandPath(), arguments, environment).Finish();
}

}  // namespace simtest
