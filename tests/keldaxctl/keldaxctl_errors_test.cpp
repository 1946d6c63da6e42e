// keldaxctl's refusals: each bad command line or card situation gives its
// exit status and one line on stderr, and prints nothing on stdout.
#include "tests/keldaxctl/keldaxctl_process.h"

#include <QTest>

// Runs keldaxctl with arguments it must refuse and compares everything it leaves behind. Most
// cases are rows of one table: refusal_data() fills it, and refusal() runs once per row, passing
// the row's arguments and simulated card bank to RunKeldaxctl and checking the result. Exit status
// 2 marks a refused command line, including a card name that does not pick out one card; 1 marks
// an answer from the cards or their driver. The mistyped bank has its own test because it writes
// two lines to stderr, which the table's single error column cannot express.
class KeldaxctlErrorsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds this table by its name, the test's own plus _data, and calls it before the
    // rows run; rename both together.
    void refusal_data();
    void refusal();
    void mistypedBankGivesNoCards();
};

void KeldaxctlErrorsTest::refusal_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Simulated cards as a comma-separated list, numbered from 0 in that order; "none" gives no
    // cards and an empty string the default bank.
    QTest::addColumn<QString>("bank");
    QTest::addColumn<int>("exitCode");
    // The text alone: row() puts "keldaxctl: " before it, and refusal() adds the line end.
    QTest::addColumn<QString>("error");

    // Arguments are split at spaces, so no row can pass an argument that contains one.
    // SkipEmptyParts turns "" into an empty list, which "no command" needs; without it keldaxctl
    // would get one empty argument.
    const auto row = [](const char *name, const QString &arguments, const QString &bank, int exitCode,
                        const QString &error) {
        // The values must follow the order and types of the addColumn calls above.
        QTest::newRow(name) << arguments.split(u' ', Qt::SkipEmptyParts) << bank << exitCode
                            << QStringLiteral("keldaxctl: ") + error;
    };
    // A bank without cards shows that a bad command line never reaches the
    // driver: the card table is asked for after the checks, and would be
    // refused with "no cards".
    const QString noCards = QStringLiteral("none");
    // Left empty to select the default bank: card 0 KX-DIO48S at 300, card 1 KX-DIO24S at 2A0 and
    // card 2 KX-DIO96 at 020. Rows that need an existing card use it.
    const QString defaultBank;
    row("no command", "", noCards, 2, "no command given; see keldaxctl --help");
    row("unknown command", "erase 0", noCards, 2, "unknown command 'erase'; see keldaxctl --help");
    // Texts are compared to the letter, so the capital and the full stop here and in the next row
    // are part of what is expected.
    row("unknown option", "read -x 0 0", noCards, 2, "Unknown option 'x'.");
    row("option without value", "read 0 0 -w", noCards, 2, "Missing value after '-w'.");
    row("missing operand", "read 0", noCards, 2, "read takes 2 argument(s), 1 given; see keldaxctl read --help");
    row("extra operand", "list 0", noCards, 2, "list takes 0 argument(s), 1 given; see keldaxctl list --help");

    row("card not a number", "read x 0", noCards, 2, "'x' is not a card number; see keldaxctl list");
    row("negative card", "read -- -1 0", noCards, 2, "'-1' is not a card number; see keldaxctl list");
    // A dash before a digit must reach the card check as an operand, with the same answer as after
    // "--", while -x above is refused as an option.
    row("negative card, no --", "read -1 0", noCards, 2, "'-1' is not a card number; see keldaxctl list");
    row("card with a sign", "read +1 0", noCards, 2, "'+1' is not a card number; see keldaxctl list");
    // All digits, but past 32 bits, so the message speaks of size instead of calling it no number.
    row("card too large", "read 99999999999 0", noCards, 2,
        "card '99999999999' is too large a number; see keldaxctl list");
    // A card by name: its label or a word of it, whole and as the driver
    // spells it; a name of no card reads as a mistyped number.
    row("card named by a word of no card", "read KX-DIO 0", defaultBank, 2, "'KX-DIO' is not a card number; see keldaxctl list");
    row("card named in other letters", "read kx-dio24s 0", defaultBank, 2,
        "'kx-dio24s' is not a card number; see keldaxctl list");
    // A name can only be looked up among the cards, yet an empty table still gives 2 and the
    // name's own message, not the "no cards" and 1 of a numbered card.
    row("card named, no cards", "read KX-DIO24S 0", noCards, 2, "'KX-DIO24S' is not a card number; see keldaxctl list");
    // The word matches inside the label's parentheses. A name shared by several cards is refused
    // with all of them listed, never settled by taking the first.
    row("card named by a word of every card", "pulse simulated A0", defaultBank, 2,
        "'simulated' names 3 cards, card 0 KX-DIO48S (simulated)[300], card 1 KX-DIO24S (simulated)[2A0], "
        "card 2 KX-DIO96 (simulated)[020]: give its number");
    // Cards 0 and 2 share the label and the plain card sits between them, so the list must show
    // real card numbers, not a running count.
    row("card named by the label of two", "abort KX-DIO24S", "cos1@300,plain@20,cos1@2A0", 2,
        "'KX-DIO24S' names 2 cards, card 0 KX-DIO24S (simulated)[300], card 2 KX-DIO24S (simulated)[2A0]: give its "
        "number");
    // The name resolves to card 2 and the refusal comes from the card itself, hence 1; "wait 2"
    // below must give the same line.
    row("card named without COS", "wait KX-DIO96", defaultBank, 1,
        "card 2 KX-DIO96 (simulated)[020] has no COS inputs, so no interrupts to wait for");
    row("card named, no wait pending", "abort KX-DIO24S", defaultBank, 1,
        "no wait was pending on card 1 KX-DIO24S (simulated)[2A0]: nothing aborted");
    // Only the driver knows its cards: a card it does not have is its answer.
    row("card past the table", "read 3 0", defaultBank, 1, "there is no card 3: the driver reports 3 card(s), 0 to 2");
    // Card 1 exists in the default bank, so this row also shows that the custom bank is the one in
    // use.
    row("card past a custom table", "wait 1", "cos1", 1,
        "there is no card 1: the driver reports 1 card(s), 0 to 0");

    row("offset not hex", "read 0 XYZ", noCards, 2, "offset 'XYZ' is not hex: digits 0-9 and A-F, with or without 0x");
    // 0x is taken as typed; what follows it is held to the same digits.
    row("offset only a prefix", "read 0 0x", noCards, 2, "offset '0x' is not hex: digits 0-9 and A-F, with or without 0x");
    row("offset prefix twice", "read 0 0x0x10", noCards, 2,
        "offset '0x0x10' is not hex: digits 0-9 and A-F, with or without 0x");
    row("offset sign after the prefix", "read 0 0x-10", noCards, 2,
        "offset '0x-10' is not hex: digits 0-9 and A-F, with or without 0x");
    row("offset negative with a prefix", "read 0 -0x10", noCards, 2,
        "offset '-0x10' is not hex: digits 0-9 and A-F, with or without 0x");
    // 0x100000000 is 2 to the 32nd, one more than the largest offset, FFFFFFFF.
    row("offset past 32 bits with a prefix", "read 0 0x100000000", noCards, 2,
        "offset '0x100000000' is too wide for 32 bits");
    row("offset negative", "read 0 -1", noCards, 2, "offset '-1' is not hex: digits 0-9 and A-F, with or without 0x");
    row("offset past 32 bits", "read 0 100000000", noCards, 2, "offset '100000000' is too wide for 32 bits");
    // No width is given, so 32 bits apply and the offset must be a multiple of 4.
    row("watch offset misaligned", "watch 0 2", noCards, 2, "offset 2 is not aligned to 32 bits");
    row("offset misaligned for 16 bits", "read 0 3 -w 16", noCards, 2, "offset 3 is not aligned to 16 bits");
    row("offset misaligned for 32 bits", "write 0 2 0", noCards, 2, "offset 2 is not aligned to 32 bits");
    row("width not a width", "read 0 0 -w 12", noCards, 2, "width '12' is not 8, 16 or 32");
    row("width not a number", "write 0 0 0 --width byte", noCards, 2, "width 'byte' is not 8, 16 or 32");
    row("data not hex", "write 0 0 G1 -w 8", noCards, 2, "data 'G1' is not hex: digits 0-9 and A-F, with or without 0x");
    // 1FF is 511, over the 255 that 8 bits hold; offset 4 suits every width, leaving the data as
    // the only fault.
    row("data wider than 8 bits", "write 0 4 1FF -w 8", noCards, 2, "data '1FF' does not fit in 8 bits (at most FF)");
    row("data wider than 16 bits", "write 0 4 12345 -w 16", noCards, 2,
        "data '12345' does not fit in 16 bits (at most FFFF)");

    row("clock unknown", "watch 0 0 --clock utc", noCards, 2, "clock 'utc' is not start or realtime");
    row("clock in capitals", "wait 0 --clock REALTIME", noCards, 2, "clock 'REALTIME' is not start or realtime");

    row("wait without COS", "wait 2", defaultBank, 1,
        "card 2 KX-DIO96 (simulated)[020] has no COS inputs, so no interrupts to wait for");
    row("wait count 0", "wait 0 -n 0", noCards, 2, "count '0' is not a whole number of 1 or more");
    row("wait count not a number", "wait 0 --count many", noCards, 2,
        "count 'many' is not a whole number of 1 or more");
    // Twenty digits overflow even 64 bits, so this must be noticed as too large, not wrapped round
    // to some count.
    row("wait count too large", "wait 0 -n 99999999999999999999", noCards, 2,
        "count '99999999999999999999' is too large: at most 2147483647");
    // 2147483 s is 2147483000 ms, the last whole second whose milliseconds fit a signed 32-bit
    // integer.
    row("wait timeout 0", "wait 0 -t 0", noCards, 2,
        "timeout '0' is not a number of seconds above 0 and up to 2147483");
    // Conversions to floating point commonly accept "inf", so the range has to refuse it.
    row("wait timeout infinite", "wait 0 -t inf", noCards, 2,
        "timeout 'inf' is not a number of seconds above 0 and up to 2147483");
    row("pulse timeout negative", "pulse 0 A0 --timeout=-1", noCards, 2,
        "timeout '-1' is not a number of seconds above 0 and up to 2147483");
    // ".5" is taken, as users type it; a point alone or with a sign is not.
    row("wait timeout only a point", "wait 0 -t .", noCards, 2,
        "timeout '.' is not a number of seconds above 0 and up to 2147483");
    row("wait timeout negative fraction", "wait 0 -t -.5", noCards, 2,
        "timeout '-.5' is not a number of seconds above 0 and up to 2147483");
    row("wait timeout signed fraction", "wait 0 -t +.5", noCards, 2,
        "timeout '+.5' is not a number of seconds above 0 and up to 2147483");
    row("wait timeout two points", "wait 0 -t .5.5", noCards, 2,
        "timeout '.5.5' is not a number of seconds above 0 and up to 2147483");
    // Well formed, unlike the rows before it, but its value is 0 and the range starts above 0.
    row("wait timeout a zero fraction", "wait 0 -t .0", noCards, 2,
        "timeout '.0' is not a number of seconds above 0 and up to 2147483");
    row("pulse bit past C7", "pulse 0 C8", noCards, 2, "'C8' is not an output bit: A0..A7, B0..B7 or C0..C7");
    row("pulse bit by number", "pulse 0 5", noCards, 2, "'5' is not an output bit: A0..A7, B0..B7 or C0..C7");
    row("watch interval 0", "watch 0 0 -i 0", noCards, 2,
        "interval '0' is not a whole number of milliseconds from 1 to 60000");
    // One past the upper end, as the row before is one below the lower.
    row("watch interval past a minute", "watch 0 0 --interval 60001", noCards, 2,
        "interval '60001' is not a whole number of milliseconds from 1 to 60000");

    // Only a driver of GPIO chips has line settings; the simulator says so.
    const QString noLines = QStringLiteral("the driver library has no line settings: bias, active-low, drive and "
                                           "debounce are a GPIO chip's (see man keldax-gpio)");
    row("lines on the simulator", "lines 0", defaultBank, 1, noLines);
    row("line set on the simulator", "line 0 A --bias up", defaultBank, 1, noLines);
    row("line shown on the simulator", "line 0 5", defaultBank, 1, noLines);
    // Each row puts the quoted operand in front. Ports A, B and C of 8 lines make 24 a group; the
    // unnumbered group and groups 1 to 4 make 120 lines, 0 to 119, so 120 and 5A are the first
    // past the end.
    const QString noLine = QStringLiteral("is no line (0 to 119) or port (A, B, C, or 1A to 4C for groups 1 to 4); "
                                          "see keldaxctl lines");
    row("line not a line", "line 0 Z", noCards, 2, "'Z' " + noLine);
    row("line past a card's lines", "line 0 120", noCards, 2, "'120' " + noLine);
    row("port of a sixth group", "line 0 5A", noCards, 2, "'5A' " + noLine);
    row("line negative", "line 0 -- -1", noCards, 2, "'-1' " + noLine);
    row("bias unknown", "line 0 3 --bias sideways", noCards, 2, "--bias takes as-is, up, down, off, not 'sideways'");
    row("active-low unknown", "line 0 3 --active-low yes", noCards, 2, "--active-low takes off, on, not 'yes'");
    row("drive unknown", "line 0 A --drive totem", noCards, 2,
        "--drive takes push-pull, open-drain, open-source, not 'totem'");
    row("debounce negative", "line 0 3 --debounce -1", noCards, 2,
        "--debounce takes microseconds, 0 to 4294967295, not '-1'");
    // 2 to the 32nd, one above the largest debounce time.
    row("debounce past 32 bits", "line 0 3 --debounce 4294967296", noCards, 2,
        "--debounce takes microseconds, 0 to 4294967295, not '4294967296'");

    row("list without cards", "list", noCards, 1, "no cards: the driver reports none");
    row("list without the legacy driver", "list", "none,nodriver", 1,
        "no cards: the legacy kernel driver (ZANTONT.SYS) is not installed");
    // A valid command line does reach the empty card table and gives 1; the rows above that expect
    // 2 with this bank rest on that difference.
    row("read without cards", "read 0 0", noCards, 1, "no cards: the driver reports none");
    row("pulse without cards", "pulse 0 A0", noCards, 1, "no cards: the driver reports none");
}

void KeldaxctlErrorsTest::refusal()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, bank);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    const KeldaxctlResult result = RunKeldaxctl(arguments, bank);
    // Checked first, since the exit code of a crashed process means nothing.
    QVERIFY(result.exitedNormally);
    QCOMPARE(result.exitCode, exitCode);
    // All of stderr is compared, so a second line or a missing line end fails too.
    QCOMPARE(result.err, error + u'\n');
    QCOMPARE(result.out, QStringList());
}

// Not the default bank's card 1 answering in its place: the bank's own line,
// then no cards.
void KeldaxctlErrorsTest::mistypedBankGivesNoCards()
{
    // Only the x after 200 spoils the second entry, yet the whole bank is dropped, the first card
    // included.
    const QString bank = QStringLiteral("cos2@300:50,plain@20:200x");
    const KeldaxctlResult result = RunKeldaxctl({"read", "1", "0", "-w", "8"}, bank);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QStringList());
    const QStringList lines = result.err.split(u'\n');
    // A wrong count ends the test here, before lines[0] and lines[1] are read.
    QCOMPARE(lines.size(), 3);  // two lines, each ended
    // The reason in the middle is left open; only the quoted bank and the closing "no cards" are
    // fixed.
    QVERIFY2(lines[0].startsWith("KELDAX_SIM_BANK=\"" + bank + "\" is not valid: ") && lines[0].endsWith("; no cards"),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("keldaxctl: no cards: the driver reports none"));
}

QTEST_GUILESS_MAIN(KeldaxctlErrorsTest)
#include "keldaxctl_errors_test.moc"
