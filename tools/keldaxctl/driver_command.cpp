// keldaxctl driver: which driver library answers, and whether its cards are
// simulated, so a report can say what it ran on.
#include "cards/card_texts.h"
#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/command_line.h"
#include "tools/keldaxctl/commands.h"
#include "tools/keldaxctl/driver_library.h"
#include "tools/keldaxctl/output.h"

#include <QJsonObject>

namespace kctl {
using namespace kcards;

namespace {

// The path goes in unaltered here, unlike in DriverLine: a JSON string has its own escapes for
// control characters, so a script gets the exact path back.
QJsonObject DriverJSON(const DriverInfo &driver)
{
    return QJsonObject{{QStringLiteral("driver"), driver.path}, {QStringLiteral("simulated"), driver.simulated}};
}

}  // namespace

QString DriverLine(const DriverInfo &driver)
{
    // Both values go in through one arg() call, which replaces the markers in a single pass: a
    // path that itself contains %2 stays as it is instead of swallowing the second value.
    return QStringLiteral("driver %1 (%2)")
        .arg(PrintableText(driver.path),
             driver.simulated ? QStringLiteral("simulated") : QStringLiteral("not simulated"));
}

int RunDriver(const QStringList &arguments)
{
    SubcommandLine line(QStringLiteral("driver"),
                        QStringLiteral("Names the driver library that answers (its resolved path) and says whether "
                                       "its cards are simulated: the library is our simulator when it exports the "
                                       "simulator's control functions."));
    const QCommandLineOption json = JSONOption();
    line.AddOption(json);
    if (!line.Parse(arguments))
        return line.HelpStatus();
    // Loaded only once the command line has parsed, so help needs no driver; a library that cannot
    // be loaded throws CardError here, before anything is printed.
    const DriverInfo driver = DescribeDriver(RequireDriverLibrary());
    if (line.IsSet(json))
        PrintJSON(DriverJSON(driver));
    else
        PrintLine(DriverLine(driver));
    return ExitSuccess;
}

}  // namespace kctl
