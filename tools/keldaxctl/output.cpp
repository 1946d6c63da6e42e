#include "tools/keldaxctl/output.h"

#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/descriptor_write.h"
#include "tools/keldaxctl/termination_signals.h"

#include "recording/json_line.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace kctl {

namespace {

// 0 when `fd` was open for writing when the program started, else EBADF.
// Asked before main, before anything of ours could take the place of a
// closed one: a line meant for it must never land in that.
int StartError(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags == -1 || (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
}

// errno of the first write to standard output that failed, or EBADF from
// the start; nothing is written there after it, so what the reader has is
// whole lines.
int stdoutError = StartError(STDOUT_FILENO);
bool stdoutErrorSaid = false;
const bool stderrOpen = StartError(STDERR_FILENO) == 0;

// Straight to the descriptor, no stdio buffer: each line is out when the
// call returns, and a failure keeps its errno.
bool Write(int fd, const QByteArray &bytes)
{
    if ((fd == STDOUT_FILENO && stdoutError != 0) || (fd == STDERR_FILENO && !stderrOpen))
        return false;
    // Standard output and error stay what they were at the start: asked once,
    // not on every line.
    static const bool streams[] = {false, IsStream(STDOUT_FILENO), IsStream(STDERR_FILENO)};
    const int error = WriteAll(fd, streams[fd], bytes.constData(), std::size_t(bytes.size()));
    if (error != 0 && fd == STDOUT_FILENO)
        stdoutError = error;
    return error == 0;
}

QByteArray CompactJSON(const QJsonDocument &document)
{
    return document.toJson(QJsonDocument::Compact) + '\n';
}

// A value as Qt writes it in a compact document: alone in an array, without
// the brackets.
std::string ValueJSON(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2).toStdString();
}

QString CannotWriteStandardOutput(int error)
{
    return QStringLiteral("cannot write standard output: ") + QString::fromLocal8Bit(WriteErrorText(error));
}

}  // namespace

bool PrintLine(const QString &line)
{
    return Write(STDOUT_FILENO, line.toUtf8() + '\n');
}

bool PrintJSON(const QJsonObject &object)
{
    return Write(STDOUT_FILENO, CompactJSON(QJsonDocument(object)));
}

bool PrintJSON(const QJsonArray &array)
{
    return Write(STDOUT_FILENO, CompactJSON(QJsonDocument(array)));
}

bool PrintJSON(const QJsonObject &object, std::int64_t microseconds)
{
    // Qt writes a double in its shortest form (7.4e-05): the line is written
    // field by field, the time as a fixed number in the place Qt gives its
    // key, every other value as Qt writes it.
    const QString time = QStringLiteral("time");
    QJsonObject timed = object;
    timed.insert(time, QJsonValue());
    keldax::recording::GrowingJSONLine line;
    for (auto field = timed.constBegin(); field != timed.constEnd(); ++field)
        line.AddJSON(field.key().toStdString(),
                     field.key() == time ? SecondsText(microseconds).toStdString() : ValueJSON(field.value()));
    const std::string_view json = line.Finish();
    return Write(STDOUT_FILENO, QByteArray(json.data(), qsizetype(json.size())));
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
    Write(STDERR_FILENO, QByteArrayLiteral("keldaxctl: ") + message.toUtf8() + '\n');
}

void PrintNote(const QString &line)
{
    Write(STDERR_FILENO, line.toUtf8() + '\n');
}

void RequireStandardOutput()
{
    if (stdoutError == 0)
        return;
    stdoutErrorSaid = true;
    throw CardError(CannotWriteStandardOutput(stdoutError));
}

int EndOutput(int status)
{
    if (stdoutError == EPIPE)
        return ExitSignalBase + SIGPIPE;
    if (stdoutError != 0) {
        if (!stdoutErrorSaid)
            PrintError(CannotWriteStandardOutput(stdoutError));
        // Given up on a signal while nobody read: the signal ended it.
        return stdoutError == EINTR ? ExitSignalBase + TerminationSignals::Caught() : ExitCardError;
    }
    return status;
}

}  // namespace kctl
