/*
 * Builds the command prefix and the bank string that put a program under the recorder or on a
 * replay, and has Python check the file a recording leaves. Set the sanitizer option before
 * starting children, because they take it from this process's environment.
 */
#include "record_support.h"

#include <QJsonDocument>
#include <QProcess>

void AllowPreloadingUnderSanitizers()
{
    QByteArray options = qgetenv("ASAN_OPTIONS");
    options += options.isEmpty() ? "" : ":";
    qputenv("ASAN_OPTIONS", options + "verify_asan_link_order=0");
}

QStringList RecordingLauncher(const QString &file)
{
    return {QStringLiteral(KELDAX_RECORD_PATH), QStringLiteral("-o"), file, QStringLiteral("--")};
}

QString FastReplay(const QString &file)
{
    return QStringLiteral("replay:%1:fast").arg(file);
}

QJsonObject CheckedRecording(const QString &file)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(CHECK_RECORDING_SCRIPT), file});
    // No time limit, so the check of a long recording is not cut off.
    python.waitForFinished(-1);
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        qWarning("check_recording.py: %s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
