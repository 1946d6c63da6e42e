// What the recorder's tests share: running a program under keldax-record,
// replaying its recording, and reading the recording with Python's JSON
// reader.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Under ASan a preloaded library comes before the sanitizer's runtime; the
// children started under the recorder are told that this is fine.
void AllowPreloadingUnderSanitizers();

// keldax-record -o FILE --, to put in front of a program.
QStringList RecordingLauncher(const QString &file);

// KELDAX_SIM_BANK for replaying the file with waits returning at once.
QString FastReplay(const QString &file);

// check_recording.py's summary of the file: line count, calls by function,
// names (Latin-1 bytes in hex), threads, whether each thread's times ascend;
// an empty object, with a warning, when some line does not parse.
QJsonObject CheckedRecording(const QString &file);
