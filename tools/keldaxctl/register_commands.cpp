// keldaxctl read and write: one register of a card at a hexadecimal offset,
// 8, 16 or 32 bits wide, by the window's rules.
#include "card_selection.h"
#include "command_error.h"
#include "command_line.h"
#include "commands.h"
#include "output.h"

namespace {

QCommandLineOption WidthOption()
{
    return QCommandLineOption({QStringLiteral("w"), QStringLiteral("width")},
                              QStringLiteral("Register width in bits: 8, 16 or 32 (default)."),
                              QStringLiteral("BITS"), QStringLiteral("32"));
}

// The card, offset and width of a command line, all checked.
struct RegisterAddress {
    std::int32_t card;
    QString offsetText;
    std::uint32_t offset;
    RegisterWidth width;
};

RegisterAddress ParseAddress(const QStringList &operands, const QString &widthText)
{
    const RegisterAddress address{ParseCardNumber(operands[0]), operands[1], ParseHexArgument(operands[1]),
                                  ParseWidth(widthText)};
    if (!OffsetFitsWidth(address.offset, address.width))
        throw UsageError(QStringLiteral("offset %1 is not aligned to %2 bits")
                             .arg(address.offsetText)
                             .arg(address.width.bits));
    return address;
}

void AddPositionals(QCommandLineParser &parser)
{
    parser.addPositionalArgument(QStringLiteral("CARD"), QStringLiteral("Card number, as keldaxctl list shows."));
    parser.addPositionalArgument(QStringLiteral("OFFSET"),
                                 QStringLiteral("Register offset from the card's base, hex without a prefix, "
                                                "aligned to the width."));
}

}  // namespace

int RunRead(const QStringList &arguments)
{
    QCommandLineParser parser;
    DescribeSubcommand(parser, QStringLiteral("read"),
                       QStringLiteral("Reads a register and prints its value in hex, as the window's data box "
                                      "shows it."));
    AddPositionals(parser);
    const QCommandLineOption width = WidthOption();
    const QCommandLineOption json = JsonOption();
    parser.addOptions({width, json});
    const std::optional<QStringList> operands = ParseSubcommand(parser, arguments, 2);
    if (!operands)
        return ExitSuccess;
    const RegisterAddress address = ParseAddress(*operands, parser.value(width));

    CardCore core({});
    EnumerateCards(core, address.card);
    const QString value = RegisterText(core.ReadRegister(address.card, address.width, address.offset), address.width);
    if (!parser.isSet(json)) {
        PrintLine(value);
        return ExitSuccess;
    }
    PrintJson(QJsonObject{
        {QStringLiteral("card"), address.card},
        {QStringLiteral("offset"), address.offsetText.toUpper()},
        {QStringLiteral("width"), address.width.bits},
        {QStringLiteral("value"), value},
    });
    return ExitSuccess;
}

int RunWrite(const QStringList &arguments)
{
    QCommandLineParser parser;
    DescribeSubcommand(parser, QStringLiteral("write"),
                       QStringLiteral("Writes a register and prints what was written: the data cut to the "
                                      "width."));
    AddPositionals(parser);
    parser.addPositionalArgument(QStringLiteral("DATA"), QStringLiteral("The value, hex without a prefix."));
    const QCommandLineOption width = WidthOption();
    parser.addOption(width);
    const std::optional<QStringList> operands = ParseSubcommand(parser, arguments, 3);
    if (!operands)
        return ExitSuccess;
    const RegisterAddress address = ParseAddress(*operands, parser.value(width));
    const std::uint32_t data = ParseHexArgument((*operands)[2]);

    CardCore core({});
    EnumerateCards(core, address.card);
    PrintLine(RegisterText(core.WriteRegister(address.card, address.width, address.offset, data), address.width));
    return ExitSuccess;
}
