#include "command_line.h"

#include "cards/bit_names.h"
#include "cards/hex.h"
#include "command_error.h"
#include "output.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A timer's interval is an int of milliseconds.
constexpr double maxTimeoutSeconds = std::numeric_limits<int>::max() / 1000;

}  // namespace

void DescribeSubcommand(QCommandLineParser &parser, const QString &name, const QString &description)
{
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addPositionalArgument(name, QStringLiteral("This command."), name);
}

std::optional<QStringList> ParseSubcommand(QCommandLineParser &parser, const QStringList &arguments,
                                           qsizetype operands)
{
    if (!parser.parse(arguments))
        throw UsageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        PrintText(parser.helpText());
        return std::nullopt;
    }
    const QStringList given = parser.positionalArguments().mid(1);
    if (given.size() != operands)
        throw UsageError(QStringLiteral("%1 takes %2 argument(s), %3 given; see keldaxctl %1 --help")
                             .arg(arguments.value(1))
                             .arg(operands)
                             .arg(given.size()));
    return given;
}

QCommandLineOption JsonOption()
{
    return QCommandLineOption(QStringLiteral("json"), QStringLiteral("Print JSON for scripts."));
}

QCommandLineOption TimeoutOption(const QString &whatEnds)
{
    return QCommandLineOption({QStringLiteral("t"), QStringLiteral("timeout")},
                              QStringLiteral("End %1 after SECONDS (a decimal number).").arg(whatEnds),
                              QStringLiteral("SECONDS"));
}

std::int32_t ParseCardNumber(const QString &text)
{
    bool ok = false;
    const int card = text.toInt(&ok, 10);
    if (!ok || card < 0)
        throw UsageError(QStringLiteral("'%1' is not a card number; see keldaxctl list").arg(text));
    return card;
}

std::uint32_t ParseHexArgument(const QString &text)
{
    try {
        return ParseHex(text);
    } catch (const HexConversionError &error) {
        throw UsageError(QString::fromStdString(error.what()) + u'.');
    }
}

RegisterWidth ParseWidth(const QString &text)
{
    bool ok = false;
    const std::optional<RegisterWidth> width = RegisterWidthOf(text.toInt(&ok, 10));
    if (!ok || !width)
        throw UsageError(QStringLiteral("width '%1' is not 8, 16 or 32").arg(text));
    return *width;
}

int ParseBit(const QString &text)
{
    const std::optional<int> bit = BitIndexOf(text);
    if (!bit)
        throw UsageError(QStringLiteral("'%1' is not an output bit: A0..A7, B0..B7 or C0..C7").arg(text));
    return *bit;
}

int ParseCount(const QString &text)
{
    bool ok = false;
    const int count = text.toInt(&ok, 10);
    if (!ok || count < 1)
        throw UsageError(QStringLiteral("count '%1' is not a whole number of 1 or more").arg(text));
    return count;
}

int ParseTimeoutMilliseconds(const QString &text)
{
    bool ok = false;
    const double seconds = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > maxTimeoutSeconds)
        throw UsageError(QStringLiteral("timeout '%1' is not a number of seconds above 0 and up to %2")
                             .arg(text)
                             .arg(maxTimeoutSeconds, 0, 'f', 0));
    return std::max(1, int(std::lround(seconds * 1000)));
}
