// Command-line pieces the subcommands share: QCommandLineParser set up for
// one subcommand, the common options, and the checks of every argument's
// text, all made before the driver is called.
#pragma once

#include "cards/register_width.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Describes the subcommand `name` in the parser: --help, and the name as the
// first positional argument so that the usage line reads "keldaxctl NAME ...".
void DescribeSubcommand(QCommandLineParser &parser, const QString &name, const QString &description);

// Parses the subcommand's arguments (program name, subcommand name, rest) and
// returns its operands, exactly `operands` of them; nothing when --help was
// asked for and printed. Throws UsageError.
std::optional<QStringList> ParseSubcommand(QCommandLineParser &parser, const QStringList &arguments,
                                           qsizetype operands);

QCommandLineOption JsonOption();
QCommandLineOption TimeoutOption(const QString &whatEnds);

// Each throws UsageError for a text that does not fit.
std::int32_t ParseCardNumber(const QString &text);
std::uint32_t ParseHexArgument(const QString &text);
RegisterWidth ParseWidth(const QString &text);
int ParseBit(const QString &text);
int ParseCount(const QString &text);
int ParseTimeoutMilliseconds(const QString &text);
