// What keldaxctl prints: data on stdout, talk and errors on stderr. Every
// line is flushed at once, so a script or a pipe sees each interrupt or log
// line when it happens. Standard output that cannot take a line is an error
// the program ends with (EndOutput), never a silent success.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace kctl {

// Each returns false when standard output did not take it, now or before: a
// running command then ends.
bool PrintLine(const QString &line);
// One compact JSON document on one line.
bool PrintJSON(const QJsonObject &object);
bool PrintJSON(const QJsonArray &array);
// The same with a "time" in seconds, fixed to the microsecond (never in
// exponent form), among its keys in their order.
bool PrintJSON(const QJsonObject &object, std::int64_t microseconds);

// Seconds to the microsecond, e.g. "0.000074", of a time not before 0.
QString SecondsText(std::int64_t microseconds);
// A time since 1970 as ISO 8601 in UTC, to the microsecond:
// "2026-12-16T00:46:36.000074Z".
QString UTCText(std::int64_t microseconds);

// One line on stderr, after the program's name.
void PrintError(const QString &message);
// A line of talk for the person at the terminal, on stderr.
void PrintNote(const QString &line);

// Throws CardError when standard output was closed or open only for reading
// at the start, or a write to it failed: a command that runs until its
// events are printed must not wait for ones it could never print.
void RequireStandardOutput();

// The exit status for a command that ended with `status`, once standard
// output has taken its last byte: 141 when its reader went (a closed pipe),
// as SIGPIPE would have it; 1 after one line on stderr when it could not be
// written (e.g. a full disk), or 128 + the signal's number when a signal
// came while nothing read it; else `status`.
int EndOutput(int status);

}  // namespace kctl
