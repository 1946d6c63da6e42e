/*
 * Has sigrok-cli convert a dump to CSV on its standard output, then splits that text into the
 * channel names and the rows of bits.
 */
#include "tests/keldaxctl/sigrok_reader.h"

#include <QProcess>

ReadBack ReadWithSigrok(const QString &path)
{
    QProcess sigrok;
    sigrok.start(QStringLiteral("sigrok-cli"), {QStringLiteral("-I"), QStringLiteral("vcd:compress=1"),
                                                 QStringLiteral("-i"), path, QStringLiteral("-O"),
                                                 QStringLiteral("csv:label=channel:header=false")});
    if (!sigrok.waitForStarted())
        qFatal("sigrok-cli did not start (%s): scripts/setup.sh installs it (Debian package sigrok-cli)",
               qPrintable(sigrok.errorString()));
    sigrok.waitForFinished(60'000);
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (sigrok.exitStatus() != QProcess::NormalExit || sigrok.exitCode() != 0)
        qFatal("sigrok-cli could not read %s: %s", qPrintable(path), sigrok.readAllStandardError().constData());
    ReadBack result;
    QStringList lines = QString::fromUtf8(sigrok.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Must come before takeFirst below, or a META line could pass for the channel names or a row.
    lines.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("META ")); });
    if (lines.isEmpty())
        return result;
    result.channels = lines.takeFirst().split(u',');
    // Only neighbours are compared, so a state that comes back is kept: 0,0 0,0 0,1 0,0 becomes
    // 0,0 0,1 0,0.
    for (const QString &row : lines)
        if (result.rows.isEmpty() || result.rows.last() != row)
            result.rows.append(row);
    return result;
}
