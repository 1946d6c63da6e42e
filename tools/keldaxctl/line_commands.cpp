// keldaxctl lines and line: a card's lines as the kernel shows them (name,
// holder, direction, active-low, drive, bias, debounce), and a line's or a
// port's settings, which the driver keeps for every program. Only a driver
// with lines of its own has them (driver/line_settings.h); on another one
// (the simulator) each command says so in one line.
#include "cards/driver_info.h"
#include "driver/keldax_digits.h"
#include "driver/keldax_text.h"
#include "driver/line_settings.h"
#include "tools/keldaxctl/card_selection.h"
#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/command_line.h"
#include "tools/keldaxctl/commands.h"
#include "tools/keldaxctl/driver_library.h"
#include "tools/keldaxctl/output.h"

#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace kctl {
using namespace kcards;

namespace {

constexpr int LinesPerPort = 8;
// Must stay a multiple of LinesPerPort: BitText takes the bit from the whole line number, without
// reducing it to its group first.
constexpr int LinesPerGroup = 24;
// A card's lines, as its registers number them: five groups of 24.
constexpr int MostLines = 5 * LinesPerGroup;

// The position of a word is the value of the setting: SettingsJSON looks words up by it, and
// Choice returns it for the driver. The order must therefore match the driver's bias constants.
const QStringList BiasWords{QStringLiteral("as-is"), QStringLiteral("up"), QStringLiteral("down"),
                            QStringLiteral("off")};
// Indexed by the drive setting in the same way as BiasWords.
const QStringList DriveWords{QStringLiteral("push-pull"), QStringLiteral("open-drain"),
                             QStringLiteral("open-source")};

// Reads decimal digits straight from the string's UTF-16, without a copy. The callers still
// compare the result with their own maximum.
std::optional<std::uint64_t> Digits(const QString &text, std::uint64_t max)
{
    return keldax::ReadDigits(std::u16string_view(QStringView(text).utf16(), std::size_t(text.size())), 10, max);
}

// The two driver entry points these commands need beyond the ordinary card calls;
// RequireLineFunctions hands them out only as a pair.
struct LineFunctions {
    KeldaxSetLineFunction set;
    KeldaxLineViewFunction view;
};

// Looks both symbols up as plain void() functions and casts them to their real types, so the types
// in LineFunctions must match what the driver exports under these names. If either is missing,
// CardError ends the command before a card is enumerated.
LineFunctions RequireLineFunctions(const keldax::Driver &driver)
{
    const LineFunctions functions{
        reinterpret_cast<KeldaxSetLineFunction>(DriverFunction<void()>(driver, keldax::SetLineSymbol)),
        reinterpret_cast<KeldaxLineViewFunction>(DriverFunction<void()>(driver, keldax::LineViewSymbol))};
    if (!functions.set || !functions.view)
        throw CardError(QStringLiteral("the driver library has no line settings: bias, active-low, drive and "
                                       "debounce are a GPIO chip's (see man keldax-gpio)"));
    return functions;
}

// "A0".."C7", after the group from group 1 on: "1A0".
QString BitText(int line)
{
    const int group = line / LinesPerGroup;
    const QString bit = QString(QChar(u'A' + line % LinesPerGroup / LinesPerPort)) + QString::number(line % LinesPerPort);
    return group == 0 ? bit : QString::number(group) + bit;
}

// A text field of the driver's answer, read no further than the field
// even when the driver left it unterminated, its controls escaped.
template <std::size_t N>
QString FieldText(const char (&field)[N])
{
    return QString::fromStdString(keldax::PrintableText(std::string_view(field, strnlen(field, N))));
}

template <std::size_t N>
QString Quoted(const char (&field)[N], const char *none)
{
    return field[0] ? u'"' + FieldText(field) + u'"' : QString::fromLatin1(none);
}

// Names only what has effect in the given direction: drive for an output, debounce for an input.
// An active-low input with bias up and a 500 us debounce gives "active-low pull-up debounce
// 500us". PrintView adds the settings left out here when it shows the kept ones.
QString SettingsText(const KeldaxLineSettings &settings, bool output)
{
    QStringList words{settings.activeLow ? QStringLiteral("active-low") : QStringLiteral("active-high")};
    if (output)
        words << DriveWords.value(settings.drive);
    // Off gets a word of its own because the pull- prefix fits only up and down; as-is is not
    // mentioned at all.
    if (settings.bias != KeldaxBiasAsIs)
        words << (settings.bias == KeldaxBiasOff ? QStringLiteral("bias-off")
                                                 : QStringLiteral("pull-") + BiasWords.value(settings.bias));
    if (settings.debounceMicroseconds != 0 && !output)
        words << QStringLiteral("debounce %1us").arg(settings.debounceMicroseconds);
    return words.join(u' ');
}

// Unlike SettingsText this gives all four settings whatever the direction, so a reader of the JSON
// finds the same keys for each line. A value beyond the word lists becomes an empty string, as
// QList::value() returns a default there.
QJsonObject SettingsJSON(const KeldaxLineSettings &settings)
{
    return QJsonObject{{QStringLiteral("bias"), BiasWords.value(settings.bias)},
                       {QStringLiteral("active_low"), settings.activeLow != 0},
                       {QStringLiteral("drive"), DriveWords.value(settings.drive)},
                       {QStringLiteral("debounce_us"), qint64(settings.debounceMicroseconds)}};
}

// The line's view, or nullopt past the card's last line; throws for any
// other failure.
std::optional<KeldaxLineView> View(const LineFunctions &functions, std::int32_t card, int line)
{
    KeldaxLineView view{};
    // Cleared so that an ERANGE left over from an earlier call cannot pass for the end of the
    // card.
    errno = 0;
    if (functions.view(card, line, &view) == 1)
        return view;
    // The one failure that is an answer: RunLines ends its loop on it, and RunLine decides by
    // which line is missing.
    if (errno == ERANGE)
        return std::nullopt;
    throw CardError(QStringLiteral("cannot read line %1 of card %2: %3").arg(line).arg(card).arg(std::strerror(errno)));
}

void PrintView(std::int32_t card, int line, const KeldaxLineView &view, bool json)
{
    // JSON carries the kernel's and the kept settings side by side each time; the text below shows
    // the kept ones only where they differ.
    if (json) {
        PrintJSON(QJsonObject{{QStringLiteral("card"), card},
                              {QStringLiteral("line"), line},
                              {QStringLiteral("bit"), BitText(line)},
                              {QStringLiteral("chip_line"), qint64(view.chipOffset)},
                              {QStringLiteral("name"), FieldText(view.name)},
                              {QStringLiteral("consumer"), FieldText(view.consumer)},
                              {QStringLiteral("used"), view.used != 0},
                              {QStringLiteral("direction"), view.output ? QStringLiteral("output") : QStringLiteral("input")},
                              {QStringLiteral("kernel"), SettingsJSON(view.kernel)},
                              {QStringLiteral("kept"), SettingsJSON(view.kept)}});
        return;
    }
    QString text = QStringLiteral("%1\t%2\tline %3\t%4\t%5\t%6\t%7")
                       .arg(line, 3)
                       .arg(BitText(line), QString::number(view.chipOffset), Quoted(view.name, "unnamed"),
                            Quoted(view.consumer, view.used ? "used" : "unused"),
                            view.output ? QStringLiteral("output") : QStringLiteral("input"),
                            SettingsText(view.kernel, view.output));
    // Kept settings the kernel does not show now: a line not held, or a
    // drive or debounce waiting for the other direction.
    if (!(view.kept == view.kernel))
        text += QStringLiteral("\tkept: ") + SettingsText(view.kept, view.output) +
                (view.kept.drive != KeldaxDrivePushPull && !view.output ? u' ' + DriveWords.value(view.kept.drive)
                                                                        : QString()) +
                (view.kept.debounceMicroseconds != 0 && view.output
                     ? QStringLiteral(" debounce %1us").arg(view.kept.debounceMicroseconds)
                     : QString());
    PrintLine(text);
}

// LINE (a number) or PORT ("A".."C", "1A".."4C"): the card's lines it names.
std::pair<int, int> ParseLines(const QString &text)
{
    // Ports are accepted in either case: "1a" is "1A".
    const QString upper = text.toUpper();
    if (!upper.isEmpty() && upper.back() >= u'A' && upper.back() <= u'C') {
        const QString group = upper.chopped(1);
        const std::optional<std::uint64_t> number = group.isEmpty() ? std::optional<std::uint64_t>(0) : Digits(group, 4);
        if (number && *number <= 4)
            return {int(*number) * LinesPerGroup + (upper.back().unicode() - u'A') * LinesPerPort, LinesPerPort};
    }
    // A text whose group was not usable, such as "5A", also ends up here and is refused as a line
    // number. The range checked is the most a card can have; whether this card has the line shows
    // only when View asks the driver.
    const std::optional<std::uint64_t> line = Digits(text, MostLines - 1);
    if (!line || *line >= std::uint64_t(MostLines))
        throw UsageError(QStringLiteral("'%1' is no line (0 to %2) or port (A, B, C, or 1A to 4C for groups 1 to 4); "
                                        "see keldaxctl lines")
                             .arg(text)
                             .arg(MostLines - 1));
    return {int(*line), 1};
}

// Returns the index of the option's word, or `current` when the option was not given, which lets
// RunLine change one setting and keep the others. Words must match exactly, including case;
// another one throws UsageError.
int Choice(const SubcommandLine &line, const QCommandLineOption &option, const QStringList &words, int current)
{
    if (!line.IsSet(option))
        return current;
    const qsizetype index = words.indexOf(line.Value(option));
    if (index < 0)
        throw UsageError(QStringLiteral("--%1 takes %2, not '%3'")
                             .arg(option.names().first(), words.join(QStringLiteral(", ")), line.Value(option)));
    return int(index);
}

}  // namespace

int RunLines(const QStringList &arguments)
{
    SubcommandLine line(QStringLiteral("lines"),
                        QStringLiteral("Shows each line of a card as the kernel has it, a line each: the card's "
                                       "line and bit, the chip's line, its name, who holds it, its direction, "
                                       "active-low, drive, bias and debounce, and the settings kept for it where "
                                       "the kernel shows others. Only a driver of GPIO chips has lines."));
    line.AddOperand(QStringLiteral("CARD"), CardOperandText());
    const QCommandLineOption json = JSONOption();
    line.AddOption(json);
    const std::optional<QStringList> operands = line.Parse(arguments);
    if (!operands)
        return line.HelpStatus();
    // Parsed before the library is loaded, so a malformed argument is reported even where no
    // driver can serve.
    const CardArgument named = ParseCardArgument(operands->first());
    const keldax::Driver &driver = RequireDriverLibrary();
    const LineFunctions functions = RequireLineFunctions(driver);
    CardCore core(driver, {});
    const std::int32_t card = EnumerateCards(core, named);
    // MostLines is only the upper bound: a card with fewer lines ends the loop at the first number
    // its driver does not know.
    for (int number = 0; number < MostLines; ++number) {
        const std::optional<KeldaxLineView> view = View(functions, card, number);
        if (!view)
            break;
        PrintView(card, number, *view, line.IsSet(json));
    }
    return EndOutput(ExitSuccess);
}

// Works in two stages: the whole command line is checked first, then each named line is read,
// changed if an option asks for it, read again and printed. A refused line does not stop the ones
// after it; the refusals are reported together at the end.
int RunLine(const QStringList &arguments)
{
    SubcommandLine line(QStringLiteral("line"),
                        QStringLiteral("Sets a line's or a port's bias, active-low, drive and debounce, kept by "
                                       "the driver for every program until set again, and shows the lines as "
                                       "keldaxctl lines does; without an option only shows them. Drive applies "
                                       "while the line is an output, debounce while it is an input."));
    line.AddOperand(QStringLiteral("CARD"), CardOperandText());
    line.AddOperand(QStringLiteral("LINE|PORT"),
                    QStringLiteral("A line of the card (0 is bit A0 of group 0, 24 bit A0 of group 1), or a "
                                   "port: A, B, C of group 0, 1A to 4C of the others."));
    const QCommandLineOption bias(QStringLiteral("bias"), QStringLiteral("up, down, off or as-is (the kernel's "
                                                                         "default)."),
                                  QStringLiteral("BIAS"));
    const QCommandLineOption activeLow(QStringLiteral("active-low"),
                                       QStringLiteral("on: a low level reads and writes as 1; off."),
                                       QStringLiteral("on|off"));
    const QCommandLineOption drive(QStringLiteral("drive"), QStringLiteral("push-pull, open-drain or open-source."),
                                   QStringLiteral("DRIVE"));
    const QCommandLineOption debounce(QStringLiteral("debounce"),
                                      QStringLiteral("Debounce period in microseconds; 0: none."),
                                      QStringLiteral("US"));
    const QCommandLineOption json = JSONOption();
    for (const QCommandLineOption &option : {bias, activeLow, drive, debounce, json})
        line.AddOption(option);
    const std::optional<QStringList> operands = line.Parse(arguments);
    if (!operands)
        return line.HelpStatus();
    const CardArgument named = ParseCardArgument(operands->at(0));
    const auto [first, count] = ParseLines(operands->at(1));
    // Without any of the four the loop below never calls the driver's set function and only shows
    // the lines.
    const bool changes = line.IsSet(bias) || line.IsSet(activeLow) || line.IsSet(drive) || line.IsSet(debounce);
    // The command line is checked whole before any driver call.
    Choice(line, bias, BiasWords, 0);
    // Off stands first so that the index is the flag itself: 0 for off, 1 for on. The loop below
    // passes the same list again, and the two must stay in the same order.
    Choice(line, activeLow, {QStringLiteral("off"), QStringLiteral("on")}, 0);
    Choice(line, drive, DriveWords, 0);
    std::optional<std::uint64_t> period;
    if (line.IsSet(debounce)) {
        const QString text = line.Value(debounce);
        period = Digits(text, 0xFFFFFFFFu);
        // The limit is the largest value 32 bits hold, so the cast to std::uint32_t in the loop
        // cannot cut the period short.
        if (!period || *period > 0xFFFFFFFFu)
            throw UsageError(QStringLiteral("--debounce takes microseconds, 0 to 4294967295, not '%1'").arg(text));
    }
    const keldax::Driver &driver = RequireDriverLibrary();
    const LineFunctions functions = RequireLineFunctions(driver);
    CardCore core(driver, {});
    const std::int32_t card = EnumerateCards(core, named);
    int refused = 0, asked = 0;
    QString why;
    // For port "1A" this runs from 24 to 31, for a single line just once.
    for (int number = first; number < first + count; ++number) {
        std::optional<KeldaxLineView> view = View(functions, card, number);
        if (!view) {
            // A missing first line means that nothing named exists, which is an error. Later ones
            // are not: on a card of 28 lines, "1A" handles 24 to 27 and ends normally.
            if (number == first)
                throw CardError(QStringLiteral("%1 has no line %2 (%3)").arg(CardText(core, card)).arg(number).arg(BitText(number)));
            break;  // a port cut short by the chip's end
        }
        if (changes) {
            // Starts from the kept settings, not the kernel's: the kernel may not show a drive or
            // debounce that waits for the other direction, and writing its view back would lose
            // them.
            KeldaxLineSettings settings = view->kept;
            settings.bias = Choice(line, bias, BiasWords, settings.bias);
            settings.activeLow = Choice(line, activeLow, {QStringLiteral("off"), QStringLiteral("on")}, settings.activeLow);
            settings.drive = Choice(line, drive, DriveWords, settings.drive);
            // Tests whether a period was given, not its value, so --debounce 0 does switch the
            // debounce off.
            if (period)
                settings.debounceMicroseconds = std::uint32_t(*period);
            // Cleared so that a reason left by an earlier call is not reported for this one.
            errno = 0;
            ++asked;
            if (functions.set(card, number, &settings) != 1) {
                ++refused;
                // Overwritten by each refusal: the final message gives the reason of the last one.
                why = QString::fromLocal8Bit(std::strerror(errno));
            }
            // Read again so that the printed line shows what the driver now holds, whether it took
            // the settings or refused them.
            view = View(functions, card, number);
        }
        if (view)
            PrintView(card, number, *view, line.IsSet(json));
    }
    // Comes after the loop, so the lines have already been printed and those that took their
    // settings keep them; nothing is rolled back. With two refusals in a whole port the message
    // says "2 of 8 line(s) not set".
    if (refused > 0)
        throw CardError(QStringLiteral("%1: %2 of %3 line(s) not set (%4)")
                            .arg(CardText(core, card))
                            .arg(refused)
                            .arg(asked)
                            .arg(why));
    return EndOutput(ExitSuccess);
}

}  // namespace kctl
