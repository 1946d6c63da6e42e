// What keldaxctl prints: data on stdout, talk and errors on stderr. Every
// line is flushed at once, so a script or a pipe sees each interrupt or log
// line when it happens.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace kctl {

void PrintLine(const QString &line);
// Text that carries its own line ends, such as a help text.
void PrintText(const QString &text);
// One compact JSON document on one line.
void PrintJSON(const QJsonObject &object);
void PrintJSON(const QJsonArray &array);
// One line on stderr, after the program's name.
void PrintError(const QString &message);
// A line of talk for the person at the terminal, on stderr.
void PrintNote(const QString &line);

}  // namespace kctl
