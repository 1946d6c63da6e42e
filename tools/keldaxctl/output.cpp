#include "output.h"

#include <QJsonDocument>

#include <cstdio>

namespace kctl {

namespace {

void Write(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

void PrintLine(const QString &line)
{
    Write(stdout, line.toUtf8() + '\n');
}

void PrintText(const QString &text)
{
    Write(stdout, text.toUtf8());
}

void PrintJSON(const QJsonObject &object)
{
    Write(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void PrintJSON(const QJsonArray &array)
{
    Write(stdout, QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n');
}

void PrintError(const QString &message)
{
    Write(stderr, QByteArrayLiteral("keldaxctl: ") + message.toUtf8() + '\n');
}

void PrintNote(const QString &line)
{
    Write(stderr, line.toUtf8() + '\n');
}

}  // namespace kctl
