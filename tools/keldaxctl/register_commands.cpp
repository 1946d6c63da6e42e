// keldaxctl read and write: one register of a card at a hexadecimal offset,
// 8, 16 or 32 bits wide, by the window's rules; data wider than the register
// is refused rather than cut.
#include "tools/keldaxctl/card_selection.h"
#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/command_line.h"
#include "tools/keldaxctl/driver_library.h"
#include "tools/keldaxctl/commands.h"
#include "tools/keldaxctl/output.h"
#include "tools/keldaxctl/register_address.h"

namespace kctl {
using namespace kcards;

namespace {

// JSON carries numbers as numbers, as every command's events do; the text is hex.
void PrintRegister(bool json, const RegisterAddress &address, std::uint32_t value)
{
    if (!json) {
        PrintLine(RegisterText(value, address.width));
        return;
    }
    PrintJSON(QJsonObject{
        {QStringLiteral("card"), address.card},
        {QStringLiteral("offset"), qint64(address.offset)},
        {QStringLiteral("width"), address.width.bits},
        {QStringLiteral("value"), qint64(value)},
    });
}

}  // namespace

int RunRead(const QStringList &arguments)
{
    SubcommandLine line(QStringLiteral("read"),
                        QStringLiteral("Reads a register and prints its value in hex, as the window's data box "
                                       "shows it."));
    AddRegisterAddress(line);
    const QCommandLineOption width = WidthOption();
    const QCommandLineOption json = JSONOption();
    line.AddOption(width);
    line.AddOption(json);
    const std::optional<QStringList> operands = line.Parse(arguments);
    // Without operands there is nothing to run, and the command ends before it asks for the
    // driver.
    if (!operands)
        return line.HelpStatus();
    // The operands are parsed before the driver is required, so a usage error is reported even
    // where no driver can be loaded.
    RegisterAddress address = ParseRegisterAddress(*operands, line.Value(width));

    CardCore core(RequireDriverLibrary(), {});
    // Until this assignment the card number is -1; the read below needs the real one.
    address.card = EnumerateCards(core, address.named);
    // The read is an argument of the print, so if it throws, nothing reaches standard output.
    PrintRegister(line.IsSet(json), address, core.ReadRegister(address.card, address.width, address.offset));
    // PrintRegister drops the print's result: a failed write is remembered in output.cpp, and
    // EndOutput replaces this success with the failure's status.
    return ExitSuccess;
}

int RunWrite(const QStringList &arguments)
{
    SubcommandLine line(QStringLiteral("write"),
                        QStringLiteral("Writes a register and prints what was written. Data wider than the "
                                       "register is refused."));
    AddRegisterAddress(line);
    // Added after CARD and OFFSET, which makes it operand 2 below.
    line.AddOperand(QStringLiteral("DATA"), QStringLiteral("The value, hex with or without 0x."));
    const QCommandLineOption width = WidthOption();
    const QCommandLineOption json = JSONOption();
    line.AddOption(width);
    line.AddOption(json);
    const std::optional<QStringList> operands = line.Parse(arguments);
    if (!operands)
        return line.HelpStatus();
    RegisterAddress address = ParseRegisterAddress(*operands, line.Value(width));
    // Checked against the parsed width here, so data that does not fit ends the command before any
    // card is touched.
    const std::uint32_t data = ParseData((*operands)[2], address.width);

    CardCore core(RequireDriverLibrary(), {});
    address.card = EnumerateCards(core, address.named);
    // Shows the value WriteRegister returns, not the parsed operand.
    PrintRegister(line.IsSet(json), address, core.WriteRegister(address.card, address.width, address.offset, data));
    return ExitSuccess;
}

}  // namespace kctl
