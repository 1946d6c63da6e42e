// keldaxctl: the card core from the command line. Picks the subcommand and
// turns a CommandError into its line on stderr and its exit status.
#include "cards/card_texts.h"
#include "startup/event_dispatcher.h"
#include "startup/standard_descriptors.h"
#include "tools/common/program_text.h"
#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/command_line.h"
#include "tools/keldaxctl/commands.h"
#include "tools/keldaxctl/driver_library.h"
#include "tools/keldaxctl/output.h"
#include "tools/keldaxctl/termination_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <iterator>
#include <map>

using namespace kctl;

namespace {

using Command = int (*)(const QStringList &);

const std::map<QString, Command> &Commands()
{
    static const std::map<QString, Command> commands{
        {QStringLiteral("list"), &RunList},   {QStringLiteral("read"), &RunRead},
        {QStringLiteral("write"), &RunWrite}, {QStringLiteral("wait"), &RunWait},
        {QStringLiteral("pulse"), &RunPulse}, {QStringLiteral("watch"), &RunWatch},
        {QStringLiteral("driver"), &RunDriver}, {QStringLiteral("abort"), &RunAbort},
        {QStringLiteral("lines"), &RunLines},   {QStringLiteral("line"), &RunLine},
    };
    return commands;
}

int Run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reads and drives KELDAX digital I/O cards.\n\n")
                                     + ExitStatusText());
    parser.addOption(HelpOption());
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("list, read, write, wait, abort, pulse, watch, lines, line or driver; each "
                                                "takes --help."),
                                 QStringLiteral("command [arguments]"));
    // Everything after the subcommand's name is its own, options included.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(arguments))
        throw UsageError(parser.errorText());
    if (HelpAsked(parser))
        return WriteHelp(parser);
    // The version is there whatever the driver: one that cannot serve is
    // said on stderr in place of the driver line.
    if (parser.isSet(QStringLiteral("version"))) {
        if (const int status = ktools::WriteProgramText(ProgramName, ktools::VersionLine(ProgramName) + '\n');
            status != ExitSuccess)
            return status;
        if (const QString failure = DriverLibraryFailure(); !failure.isEmpty())
            PrintError(failure);
        else
            PrintLine(DriverLine(kcards::DescribeDriver(RequireDriverLibrary())));
        return ExitSuccess;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        throw UsageError(QStringLiteral("no command given; see keldaxctl --help"));
    const auto command = Commands().find(positional.first());
    if (command == Commands().end())
        throw UsageError(QStringLiteral("unknown command '%1'; see keldaxctl --help").arg(positional.first()));
    return command->second(QStringList{arguments.first()} + positional);
}

// The subcommand's exit status, its error said in one line.
int RunCommand(const QStringList &arguments)
{
    try {
        return Run(arguments);
    } catch (const CommandError &error) {
        // A usage error quotes the command line, the user's own text:
        // escaped, as every text from outside is.
        const QString message = QString::fromStdString(error.what());
        PrintError(error.Status() == ExitUsageError ? kcards::PrintableText(message) : message);
        // A signal that came while the driver held the command (a replay
        // reading a stalled pipe) is what ended it.
        if (const int signalNumber = TerminationSignals::First(); signalNumber != 0)
            return ExitSignalBase + signalNumber;
        return error.Status();
    } catch (const std::exception &error) {  // the system refused something, e.g. a socket
        PrintError(QString::fromStdString(error.what()));
        return ExitCardError;
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    kstartup::GuardStandardDescriptors();
    try {
        // First, and kept until the last byte is written: a signal from
        // here on ends the command cleanly.
        const TerminationSignals signalHandling;
        // Each interrupt of a wait is a hand-off to this thread.
        kstartup::UseQtEventDispatcher();
        // Qt's usage lines name the program by argv[0] as typed, a path
        // perhaps: every program of ours names itself by its short name.
        char shortName[sizeof ProgramName];
        std::copy(std::begin(ProgramName), std::end(ProgramName), shortName);
        argv[0] = shortName;
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QString::fromLatin1(ProgramName));
        return EndOutput(RunCommand(QCoreApplication::arguments()));
    } catch (const std::exception &error) {  // no signal handling
        PrintError(QString::fromStdString(error.what()));
        return ExitCardError;
    }
}
