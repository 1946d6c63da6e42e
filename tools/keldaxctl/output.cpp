#include "output.h"

#include "command_error.h"

#include <QJsonDocument>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace kctl {

namespace {

// errno of the first write to standard output that failed; nothing is
// written there after it, so what the reader has is whole lines.
int stdoutError = 0;

bool Write(std::FILE *stream, const QByteArray &bytes)
{
    if (stream == stdout && stdoutError != 0)
        return false;
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream)
                             == std::size_t(bytes.size())
                         && std::fflush(stream) == 0;
    if (!written && stream == stdout)
        stdoutError = errno != 0 ? errno : EIO;
    return written;
}

QByteArray CompactJSON(const QJsonDocument &document)
{
    return document.toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace

bool PrintLine(const QString &line)
{
    return Write(stdout, line.toUtf8() + '\n');
}

bool PrintText(const QString &text)
{
    return Write(stdout, text.toUtf8());
}

bool PrintJSON(const QJsonObject &object)
{
    return Write(stdout, CompactJSON(QJsonDocument(object)));
}

bool PrintJSON(const QJsonArray &array)
{
    return Write(stdout, CompactJSON(QJsonDocument(array)));
}

bool PrintJSON(const QJsonObject &object, std::int64_t microseconds)
{
    // Qt writes a double in its shortest form (7.4e-05): the time goes in as
    // a placeholder string, which no other value's text can match with its
    // quotes unescaped, and its number replaces it.
    static const QByteArray placeholder = QByteArrayLiteral("\"time\":\"@\"");
    QJsonObject timed = object;
    timed.insert(QStringLiteral("time"), QStringLiteral("@"));
    QByteArray json = CompactJSON(QJsonDocument(timed));
    json.replace(placeholder, "\"time\":" + SecondsText(microseconds).toLatin1());
    return Write(stdout, json);
}

QString SecondsText(std::int64_t microseconds)
{
    Q_ASSERT(microseconds >= 0);
    return QString::asprintf("%lld.%06lld", static_cast<long long>(microseconds / 1000000),
                             static_cast<long long>(microseconds % 1000000));
}

QString UTCText(std::int64_t microseconds)
{
    Q_ASSERT(microseconds >= 0);
    const std::time_t seconds = std::time_t(microseconds / 1000000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return QString::fromLatin1(text, qsizetype(length))
           + QString::asprintf(".%06lldZ", static_cast<long long>(microseconds % 1000000));
}

void PrintError(const QString &message)
{
    Write(stderr, QByteArrayLiteral("keldaxctl: ") + message.toUtf8() + '\n');
}

void PrintNote(const QString &line)
{
    Write(stderr, line.toUtf8() + '\n');
}

int EndOutput(int status)
{
    if (stdoutError == 0 && std::fflush(stdout) != 0)
        stdoutError = errno != 0 ? errno : EIO;
    if (stdoutError == EPIPE)
        return ExitSignalBase + SIGPIPE;
    if (stdoutError != 0) {
        PrintError(QStringLiteral("cannot write standard output: ")
                   + QString::fromLocal8Bit(std::strerror(stdoutError)));
        return ExitCardError;
    }
    return status;
}

}  // namespace kctl
