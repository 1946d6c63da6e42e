#include "tests/keldaxctl/keldaxctl_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTest>

#include <signal.h>

namespace {

QStringList Lines(const QByteArray &bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    lines.removeLast();  // after the last line end: empty, or a line not yet ended
    return lines;
}

}  // namespace

KeldaxctlProcess::KeldaxctlProcess(const QStringList &arguments, const QString &bank, const QStringList &launcher,
                                   const QStringList &environment)
{
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.insert(QStringLiteral("KELDAX_SIM_BANK"), bank);
    // Each run starts on a fresh bank of its own, named after the test's;
    // runs that share one name it in `environment`.
    static int runs = 0;
    const QString bankName = QStringLiteral("KELDAX_SIM_BANK_NAME");
    childEnvironment.insert(bankName, childEnvironment.value(bankName, QStringLiteral("test")) +
                                          QStringLiteral("-run%1").arg(++runs));
    for (const QString &setting : environment)
        childEnvironment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    process_.setProcessEnvironment(childEnvironment);
    const QStringList command = launcher + QStringList{QStringLiteral(KELDAXCTL_PATH)} + arguments;
    process_.start(command.first(), command.mid(1));
    if (!process_.waitForStarted(-1))
        qFatal("cannot start %s", qPrintable(command.first()));
}

QStringList KeldaxctlProcess::WaitForLines(qsizetype count)
{
    for (;;) {
        out_ += process_.readAllStandardOutput();
        const QStringList lines = Lines(out_);
        if (lines.size() >= count || process_.state() == QProcess::NotRunning)
            return lines;
        process_.waitForReadyRead(-1);
    }
}

QStringList KeldaxctlProcess::WaitForNote(qsizetype count)
{
    for (;;) {
        err_ += process_.readAllStandardError();
        const QStringList lines = Lines(err_);
        if (lines.size() >= count || process_.state() == QProcess::NotRunning)
            return lines;
        process_.waitForReadyRead(10);  // waits for stdout; stderr is polled
    }
}

void KeldaxctlProcess::Signal(int signalNumber)
{
    // An ended process has id 0, and kill(0) would signal the test's group.
    if (const pid_t pid = pid_t(process_.processId()); pid > 0)
        ::kill(pid, signalNumber);
}

void KeldaxctlProcess::SignalKeldaxctl(int signalNumber)
{
    const pid_t launched = pid_t(process_.processId());
    if (launched <= 0)
        return;
    pid_t program = launched;
    // The launcher's child, once it runs keldaxctl: the note it waited for
    // came from there.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = status.readAll();
        const qsizetype at = text.indexOf("\nPPid:\t");
        if (at >= 0 && text.mid(at + 7, text.indexOf('\n', at + 1) - at - 7).toInt() == launched &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).canonicalFilePath() ==
                QFileInfo(QStringLiteral(KELDAXCTL_PATH)).canonicalFilePath())
            program = pid_t(entry.toInt());
    }
    ::kill(program, signalNumber);
}

bool KeldaxctlProcess::EndsWithin(int milliseconds)
{
    return process_.waitForFinished(milliseconds) || process_.state() == QProcess::NotRunning;
}

KeldaxctlResult KeldaxctlProcess::Finish()
{
    process_.waitForFinished(-1);
    out_ += process_.readAllStandardOutput();
    // A crash reads as a shell shows it, 128 + the signal, so that no crash
    // passes for an exit status.
    const bool exitedNormally = process_.exitStatus() == QProcess::NormalExit;
    return {exitedNormally, exitedNormally ? process_.exitCode() : 128 + process_.exitCode(), Lines(out_),
            QString::fromUtf8(err_ + process_.readAllStandardError())};
}

KeldaxctlResult RunKeldaxctl(const QStringList &arguments, const QString &bank, const QStringList &launcher)
{
    return KeldaxctlProcess(arguments, bank, launcher).Finish();
}

QString SimulatorPath()
{
    return QFileInfo(QFileInfo(QStringLiteral(KELDAXCTL_PATH)).dir().filePath(QStringLiteral("libkeldax.so")))
        .canonicalFilePath();
}
