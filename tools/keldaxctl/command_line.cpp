/*
 * Turns the text of a keldaxctl command line into checked values, and refuses bad text with
 * UsageError. A subcommand first adds its operands and options to a SubcommandLine, then calls
 * Parse, which returns the operands as text or writes the help. The Parse... functions then
 * convert single operands and option values. The option makers and the help texts are kept here so
 * that subcommands share the same spelling, defaults and wording.
 */
#include "tools/keldaxctl/command_line.h"

#include "cards/bit_names.h"
#include "driver/keldax_digits.h"
#include "tools/common/program_text.h"
#include "tools/keldaxctl/command_error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace kctl {
using namespace kcards;

namespace {

// A timer's interval is an int of milliseconds.
constexpr int MaxTimeoutSeconds = std::numeric_limits<int>::max() / 1000;
constexpr int MaxIntervalMilliseconds = 60000;

// The strict readers of every machine-read number (driver/keldax_digits.h).
std::u16string_view Chars(const QString &text)
{
    // The view borrows the string's characters, so it must not outlive `text`; the callers here
    // use it within a single call.
    return std::u16string_view(QStringView(text).utf16(), std::size_t(text.size()));
}

// Callers tell two refusals apart by the result: nothing for text that is not a number, a value
// above `max` for a number that is too large. They must therefore still compare the value with
// `max`.
std::optional<std::uint64_t> ReadNumber(const QString &text, int base, std::uint64_t max)
{
    return keldax::ReadDigits(Chars(text), base, max);
}

bool AllDigits(const QString &text, int base)
{
    return ReadNumber(text, base, 0).has_value();  // any value: too large still counts as digits
}

// True for "-1" and "-.5", false for "-t" and for a lone "-"; the size is tested first because the
// second character is read.
bool LooksNegative(const QString &argument)
{
    return argument.size() > 1 && argument[0] == u'-' && (argument[1].isDigit() || argument[1] == u'.');
}

}  // namespace

// The subcommand's name is declared to the parser for the help's usage line, but it is not put in
// operandNames_, so it does not count as an operand.
SubcommandLine::SubcommandLine(const QString &name, const QString &description) : name_(name)
{
    parser_.setApplicationDescription(description + QStringLiteral("\n\n") + ExitStatusText());
    parser_.addOption(HelpOption());
    parser_.addPositionalArgument(name, QStringLiteral("This command."), name);
}

// The order of calls is the order in the help, and the number of calls is the number of operands
// Parse insists on.
void SubcommandLine::AddOperand(const QString &name, const QString &description)
{
    parser_.addPositionalArgument(name, description);
    operandNames_ << name;
}

// Must come before Parse, which needs valueOptionNames_ to know that the argument after "-t" or
// "--timeout" is a value and not an operand. Options without a value name are flags and stay out
// of that list.
void SubcommandLine::AddOption(const QCommandLineOption &option)
{
    parser_.addOption(option);
    if (option.valueName().isEmpty())
        return;
    for (const QString &name : option.names())
        valueOptionNames_ << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// `arguments` starts with the program's and the subcommand's names. For "keldaxctl NAME 0 -1 -t
// 5", "-1" is set aside with index 1, Qt's parser sees the rest and finds the operand "0", and
// putting "-1" back at index 1 gives "0", "-1".
std::optional<QStringList> SubcommandLine::Parse(const QStringList &arguments)
{
    // Qt's parser takes "-1" for an option named "1". An argument in an
    // operand's place that looks like a negative number is kept aside and
    // put back among the operands, where its own check refuses it.
    QStringList kept = arguments.mid(0, 2);
    // Each entry holds the argument's place among the operands, counted from 0, and its text.
    std::vector<std::pair<qsizetype, QString>> negatives;
    qsizetype operand = 0;
    bool valueNext = false;
    bool optionsEnded = false;
    for (const QString &argument : arguments.mid(2)) {
        if (valueNext) {
            // An option's value is kept whatever it looks like: in "-t -5" the "-5" stays with -t
            // and is refused by the timeout's own check.
            valueNext = false;
        } else if (optionsEnded) {
            ++operand;
        } else if (argument == u"--") {
            optionsEnded = true;
        } else if (LooksNegative(argument)) {
            negatives.emplace_back(operand++, argument);
            continue;
        } else if (argument.size() > 1 && argument.startsWith(u'-')) {
            // Only the exact option name makes the next argument a value. "--count=5" carries its
            // value with it, does not match, and leaves the next argument to be judged by itself.
            valueNext = valueOptionNames_.contains(argument);
        } else {
            ++operand;
        }
        kept << argument;
    }
    // parse() reports an error by its result, where Qt's process() would print the message and
    // exit the program; here it becomes a UsageError like the others.
    if (!parser_.parse(kept))
        throw UsageError(parser_.errorText());
    // Asked before the operands are counted, so that --help works without them.
    if (HelpAsked(parser_)) {
        helpStatus_ = WriteHelp(parser_);
        return std::nullopt;
    }
    // The first positional argument is the subcommand's own name.
    QStringList given = parser_.positionalArguments().mid(1);
    // Entries are in rising order of index, so each insertion finds the earlier ones already in
    // place: for "-1 5 -2", the list "5" becomes "-1 5", then "-1 5 -2". The std::min keeps an
    // index from passing the end of the list.
    for (const auto &[index, text] : negatives)
        given.insert(std::min(index, given.size()), text);
    if (given.size() != operandNames_.size())
        throw UsageError(QStringLiteral("%1 takes %2 argument(s), %3 given; see keldaxctl %1 --help")
                             .arg(name_)
                             .arg(operandNames_.size())
                             .arg(given.size()));
    return given;
}

int WriteHelp(const QCommandLineParser &parser)
{
    return ktools::WriteProgramText(ProgramName, parser.helpText().toStdString());
}

// Has to agree with CommandRun::ExitStatus, which adds the signal's number to a base (SIGINT, 2,
// gives 130) and lets a signal outrank a timeout.
QString ExitStatusText()
{
    return QStringLiteral(
        "Exit status: 0 done as asked (wait -n reached COUNT, pulse saw the status read 0, a wait or\n"
        "watch without -n ended by -t); 1 a card or driver error; 2 a bad command line (nothing\n"
        "reached the driver but a card name's look-up); 3 the timeout came first (COUNT not reached,\n"
        "the train still running);\n"
        "128+N a signal, after the same clean stop as Ctrl-C: 129 SIGHUP, 130 SIGINT, 141 SIGPIPE,\n"
        "143 SIGTERM.");
}

QCommandLineOption HelpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Displays help on commandline options."));
}

// Looks the option up by its long name, which must stay one of the names HelpOption gives; -h is
// found too, as both names belong to one option.
bool HelpAsked(const QCommandLineParser &parser)
{
    return parser.isSet(QStringLiteral("help"));
}

QCommandLineOption JSONOption()
{
    return QCommandLineOption(QStringLiteral("json"), QStringLiteral("Print JSON for scripts, an object a line."));
}

QCommandLineOption TimeoutOption(const QString &whatEnds)
{
    return QCommandLineOption({QStringLiteral("t"), QStringLiteral("timeout")},
                              QStringLiteral("End %1 after SECONDS (a decimal number).").arg(whatEnds),
                              QStringLiteral("SECONDS"));
}

QCommandLineOption CountOption(const QString &whatCounts)
{
    return QCommandLineOption({QStringLiteral("n"), QStringLiteral("count")},
                              QStringLiteral("End after COUNT %1.").arg(whatCounts), QStringLiteral("COUNT"));
}

// Without -w the option's value is the text "32", so ParseWidth can be called whether or not the
// option was given.
QCommandLineOption WidthOption()
{
    return QCommandLineOption({QStringLiteral("w"), QStringLiteral("width")},
                              QStringLiteral("Register width in bits: 8, 16 or 32 (default)."),
                              QStringLiteral("BITS"), QStringLiteral("32"));
}

QCommandLineOption TimestampsOption()
{
    return QCommandLineOption({QStringLiteral("T"), QStringLiteral("timestamps")},
                              QStringLiteral("Start each line with the seconds since the command started, or "
                                             "with what --clock gives."));
}

QCommandLineOption ClockOption()
{
    return QCommandLineOption(QStringLiteral("clock"),
                              QStringLiteral("The clock of the times: start (default), seconds since the command "
                                             "started; realtime, the date and time in UTC (ISO 8601, with -T, "
                                             "which it implies) or UNIX seconds (JSON)."),
                              QStringLiteral("CLOCK"), QStringLiteral("start"));
}

// Has no default value, so VCDPath must ask whether the option was set.
QCommandLineOption VCDOption()
{
    return QCommandLineOption(QStringLiteral("vcd"),
                              QStringLiteral("Also write the signals, a wire per bit, as a Value Change Dump "
                                             "to FILE, for a waveform viewer."),
                              QStringLiteral("FILE"));
}

// An absent option and an empty name are kept apart: the first means no dump, the second, as in
// --vcd "", is an error.
std::optional<QString> VCDPath(const SubcommandLine &line, const QCommandLineOption &vcd)
{
    if (!line.IsSet(vcd))
        return std::nullopt;
    if (line.Value(vcd).isEmpty())
        throw UsageError(QStringLiteral("--vcd needs a file name"));
    return line.Value(vcd);
}

QString CardOperandText(const QString &more)
{
    return QStringLiteral("Card number, as keldaxctl list shows, or the card's name: its label, or a word of it "
                          "such as a GPIO chip's gpiochipN.") +
           more;
}

// Text that is not all digits, "gpiochip2" or even "-1", is no error here: it is returned without
// a number, and EnumerateCards looks it up as a name once the cards are known. Digits above
// 2147483647 are refused at once and never tried as a name.
CardArgument ParseCardArgument(const QString &text)
{
    const std::optional<std::uint64_t> card = ReadNumber(text, 10, std::uint64_t(std::numeric_limits<std::int32_t>::max()));
    if (!card)
        return {text, std::nullopt};
    if (*card > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        throw UsageError(QStringLiteral("card '%1' is too large a number; see keldaxctl list").arg(text));
    return {text, std::int32_t(*card)};
}

// Both "FF" and "0xFF" give 255. The value is read in 64 bits, so 100000000 is seen to be too wide
// before the cast could cut it to 0.
std::uint32_t ParseHexOperand(const QString &what, const QString &text)
{
    const std::optional<std::uint64_t> value = keldax::ReadHex(Chars(text), 0xFFFFFFFFu);
    if (!value)
        throw UsageError(
            QStringLiteral("%1 '%2' is not hex: digits 0-9 and A-F, with or without 0x").arg(what, text));
    if (*value > 0xFFFFFFFFu)
        throw UsageError(QStringLiteral("%1 '%2' is too wide for 32 bits").arg(what, text));
    return std::uint32_t(*value);
}

// Non-digits and numbers that are no register width share one message, so there is no separate
// check for a number above 32.
RegisterWidth ParseWidth(const QString &text)
{
    const std::optional<std::uint64_t> bits = ReadNumber(text, 10, 32);
    const std::optional<RegisterWidth> width = bits ? RegisterWidthOf(int(*bits)) : std::nullopt;
    if (!width)
        throw UsageError(QStringLiteral("width '%1' is not 8, 16 or 32").arg(text));
    return *width;
}

// The text is read as hex, so "10" means 16; alignment is checked only once the number itself is
// valid.
std::uint32_t ParseOffset(const QString &text, const RegisterWidth &width)
{
    const std::uint32_t offset = ParseHexOperand(QStringLiteral("offset"), text);
    if (!OffsetFitsWidth(offset, width))
        throw UsageError(QStringLiteral("offset %1 is not aligned to %2 bits").arg(text).arg(width.bits));
    return offset;
}

std::uint32_t ParseData(const QString &text, const RegisterWidth &width)
{
    const std::uint32_t data = ParseHexOperand(QStringLiteral("data"), text);
    // Masking must change nothing: with writtenBits 0xFF, 1FF becomes FF, differs from what was
    // typed and is refused instead of being cut short.
    if ((data & width.writtenBits) != data)
        throw UsageError(QStringLiteral("data '%1' does not fit in %2 bits (at most %3)")
                             .arg(text)
                             .arg(width.bits)
                             .arg(RegisterText(width.writtenBits, width)));
    return data;
}

int ParseBit(const QString &text)
{
    const std::optional<int> bit = BitIndexOf(text);
    if (!bit)
        throw UsageError(QStringLiteral("'%1' is not an output bit: A0..A7, B0..B7 or C0..C7").arg(text));
    return *bit;
}

// "0" fails as not being 1 or more, 2147483648 as too large; after both checks the cast to int
// loses nothing.
int ParseCount(const QString &text)
{
    constexpr auto max = std::uint64_t(std::numeric_limits<int>::max());
    const std::optional<std::uint64_t> count = ReadNumber(text, 10, max);
    if (!count || *count < 1)
        throw UsageError(QStringLiteral("count '%1' is not a whole number of 1 or more").arg(text));
    if (*count > max)
        throw UsageError(QStringLiteral("count '%1' is too large: at most %2").arg(text).arg(max));
    return int(*count);
}

// The match is exact, so "Realtime" is refused.
bool ParseRealtimeClock(const QString &text)
{
    if (text != u"start" && text != u"realtime")
        throw UsageError(QStringLiteral("clock '%1' is not start or realtime").arg(text));
    return text == u"realtime";
}

int ParseTimeoutMilliseconds(const QString &text)
{
    // Digits with an optional fraction, ".5" too: no sign, exponent, blank or "inf".
    const qsizetype point = text.indexOf(u'.');
    // Splits at the first point and checks both sides: "1.5" passes, while "1.2.3" fails because
    // "2.3" is not all digits.
    const bool plain = point < 0 ? AllDigits(text, 10)
                                 : (point == 0 || AllDigits(text.left(point), 10)) && AllDigits(text.mid(point + 1), 10);
    // Text that is not plain becomes 0 and so meets the same refusal as a typed 0.
    const double seconds = plain ? text.toDouble() : 0;
    if (seconds <= 0 || seconds > MaxTimeoutSeconds)
        throw UsageError(QStringLiteral("timeout '%1' is not a number of seconds above 0 and up to %2")
                             .arg(text)
                             .arg(MaxTimeoutSeconds));
    // "1.5" gives 1500. The largest timeout, 2147483 seconds, gives 2147483000, which still fits
    // an int. "0.0001" would round to 0 and is raised to 1, so a timeout above 0 never turns into
    // none.
    return std::max(1, int(std::lround(seconds * 1000)));
}

// 1 and 60000 are accepted, 0 and 60001 refused; both limits share one message.
int ParseIntervalMilliseconds(const QString &text)
{
    const std::optional<std::uint64_t> interval = ReadNumber(text, 10, MaxIntervalMilliseconds);
    if (!interval || *interval < 1 || *interval > MaxIntervalMilliseconds)
        throw UsageError(QStringLiteral("interval '%1' is not a whole number of milliseconds from 1 to %2")
                             .arg(text)
                             .arg(MaxIntervalMilliseconds));
    return int(*interval);
}

}  // namespace kctl
