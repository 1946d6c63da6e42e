// Command-line pieces the subcommands share: a subcommand's parser, the
// common options, and the checks of every argument's text, all made before
// the driver is called. Numbers follow one rule: digits only, no sign, no
// blanks; offsets and data are hex digits, the rest decimal.
#pragma once

#include "cards/register_access.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kctl {

// The short name the program's help and version give it.
inline constexpr char ProgramName[] = "keldaxctl";

// One subcommand's command line: "keldaxctl NAME OPERANDS [OPTIONS]".
class SubcommandLine {
public:
    SubcommandLine(const QString &name, const QString &description);

    void AddOperand(const QString &name, const QString &description);
    void AddOption(const QCommandLineOption &option);

    // Parses the program's name, the subcommand's name and the rest, and
    // returns the operands, as many as were added; nothing when help was
    // asked for and written, with HelpStatus() its exit status. An operand may look like a negative number:
    // it is then refused by its own check, not taken for an option. Throws
    // UsageError.
    std::optional<QStringList> Parse(const QStringList &arguments);

    bool IsSet(const QCommandLineOption &option) const { return parser_.isSet(option); }
    QString Value(const QCommandLineOption &option) const { return parser_.value(option); }
    // Once Parse wrote the help: 0, or the status of a help not written.
    int HelpStatus() const { return helpStatus_; }

private:
    QString name_;
    QCommandLineParser parser_;
    QStringList operandNames_;
    QStringList valueOptionNames_;  // "-n", "--count": options that take the next argument
    int helpStatus_ = 0;
};

// -h, --help, without Qt's --help-all: a core program has no Qt options
// worth showing, so it would print the same text.
QCommandLineOption HelpOption();
// True for --help, the help option of every parser of ours.
bool HelpAsked(const QCommandLineParser &parser);
// The parser's help on standard output, as every program writes its help
// (tools/common); returns the exit status.
int WriteHelp(const QCommandLineParser &parser);

// The exit statuses, as every help text ends its description with them.
QString ExitStatusText();

QCommandLineOption JSONOption();
QCommandLineOption TimeoutOption(const QString &whatEnds);
QCommandLineOption CountOption(const QString &whatCounts);
QCommandLineOption WidthOption();
QCommandLineOption TimestampsOption();
QCommandLineOption ClockOption();
QCommandLineOption VCDOption();

// The --vcd file's name, if the option was given.
std::optional<QString> VCDPath(const SubcommandLine &line, const QCommandLineOption &vcd);

// A CARD operand: a number, or any other text, a name to look for among
// the driver's cards (tools/keldaxctl/card_selection.h).
struct CardArgument {
    QString text;
    std::optional<std::int32_t> number;
};

// The CARD operand's help, `more` after it.
QString CardOperandText(const QString &more = {});

// Each throws UsageError naming the text as typed and what is wrong with it.
CardArgument ParseCardArgument(const QString &text);
// `what` names the operand in the message: "offset", "data".
std::uint32_t ParseHexOperand(const QString &what, const QString &text);
kcards::RegisterWidth ParseWidth(const QString &text);
// The offset, checked against the width: it must be aligned to it.
std::uint32_t ParseOffset(const QString &text, const kcards::RegisterWidth &width);
// The data, checked against the width: it must fit.
std::uint32_t ParseData(const QString &text, const kcards::RegisterWidth &width);
int ParseBit(const QString &text);
int ParseCount(const QString &text);
int ParseTimeoutMilliseconds(const QString &text);
int ParseIntervalMilliseconds(const QString &text);
// --clock's value: false for "start", true for "realtime".
bool ParseRealtimeClock(const QString &text);

}  // namespace kctl
