// How a chip's lines become a card: control words, register offsets, cards
// of large chips and their names, device identifiers, and the I/O base read
// from the kernel's texts.
#include "driver/io_base.h"
#include "gpio/line_layout.h"

#include <QTest>

using namespace kgpio;

// Checks calculations on plain values, without opening a chip or a driver. Each test is a pair of
// slots: the one ending in _data fills a table, and Qt Test runs the other once per row, where
// QFETCH takes each column by its name and type. The chip test chains several functions: SplitChip
// deals the lines out to cards, CardName describes each card, and GroupsFor turns its line count
// into the group count from which DeviceIdFor gets the identifier.
class GpioLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void modeWordOutputs_data();
    void modeWordOutputs();
    void bitSetReset_data();
    void bitSetReset();
    void registerAt_data();
    void registerAt();
    void chipsAsCards_data();
    void chipsAsCards();
    void ioBase_data();
    void ioBase();
};

// The port columns are masks with a 1 for each output line. In the word, bit 4 makes A an input,
// bit 3 the upper half of C, bit 1 B and bit 0 the lower half of C. So 0x88, with bits 7 and 3
// set, leaves only C0-C3 as outputs of C: 0x0F.
void GpioLayoutTest::modeWordOutputs_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("portA");
    QTest::addColumn<int>("portB");
    QTest::addColumn<int>("portC");

    QTest::newRow("80: all outputs (the pulse-train test's)") << 0x80 << 0xFF << 0xFF << 0xFF;
    QTest::newRow("9B: all inputs (after reset)") << 0x9B << 0 << 0 << 0;
    QTest::newRow("90: A in") << 0x90 << 0 << 0xFF << 0xFF;
    QTest::newRow("82: B in") << 0x82 << 0xFF << 0 << 0xFF;
    QTest::newRow("88: C upper in") << 0x88 << 0xFF << 0xFF << 0x0F;
    QTest::newRow("81: C lower in") << 0x81 << 0xFF << 0xFF << 0xF0;
    QTest::newRow("FF: mode bits ignored, all in") << 0xFF << 0 << 0 << 0;
    // 0xE4 is 1110 0100 in binary: mode bits 6, 5 and 2 are set, but all four direction bits are
    // clear, so every port stays an output.
    QTest::newRow("E4: modes 1/2 taken as mode 0") << 0xE4 << 0xFF << 0xFF << 0xFF;
}

void GpioLayoutTest::modeWordOutputs()
{
    QFETCH(int, word);
    QFETCH(int, portA);
    QFETCH(int, portB);
    QFETCH(int, portC);
    // Bit 7 marks a mode word. The same register takes the bit set/reset words below, which have
    // it clear, so this check must come before either decoding.
    QVERIFY(IsModeWord(std::uint8_t(word)));
    QCOMPARE(ModeWordOutputs(std::uint8_t(word), 0), portA);
    QCOMPARE(ModeWordOutputs(std::uint8_t(word), 1), portB);
    QCOMPARE(ModeWordOutputs(std::uint8_t(word), 2), portC);
}

// Bits 3 to 1 hold the number of the port C line and bit 0 its new level. 0x0A ends in 1010: 101
// selects C5 and the final 0 resets it.
void GpioLayoutTest::bitSetReset_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("set");

    QTest::newRow("00: reset C0 (the refresh's write)") << 0x00 << 0 << false;
    QTest::newRow("01: set C0") << 0x01 << 0 << true;
    QTest::newRow("0F: set C7") << 0x0F << 7 << true;
    QTest::newRow("0A: reset C5") << 0x0A << 5 << false;
    QTest::newRow("7F: unused bits ignored, set C7") << 0x7F << 7 << true;
}

void GpioLayoutTest::bitSetReset()
{
    QFETCH(int, word);
    QFETCH(int, bit);
    QFETCH(bool, set);
    QVERIFY(!IsModeWord(std::uint8_t(word)));
    const BitSetReset change = DecodeBitSetReset(std::uint8_t(word));
    QCOMPARE(change.bit, bit);
    QCOMPARE(change.set, set);
}

void GpioLayoutTest::registerAt_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("kind");  // Register::Kind
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("port");

    // The kinds travel as int, so the table needs no column type of its own for the enum.
    constexpr int data = int(Register::Kind::Data), control = int(Register::Kind::Control),
                  absent = int(Register::Kind::Absent);
    QTest::newRow("00: group 0 A") << qint64(0) << 1 << data << 0 << 0;
    QTest::newRow("02: group 0 C") << qint64(2) << 1 << data << 0 << 2;
    QTest::newRow("03: group 0 control") << qint64(3) << 1 << control << 0 << 0;
    QTest::newRow("05: group 1 B") << qint64(5) << 2 << data << 1 << 1;
    // Each group takes four offsets: A, B, C, control. 0x0B is 11 = 2 * 4 + 3, hence group 2 and
    // its control register.
    QTest::newRow("0B: group 2 control (the refresh's port)") << qint64(0x0B) << 3 << control << 2 << 0;
    QTest::newRow("0B on a one-group card: absent") << qint64(0x0B) << 1 << absent << 0 << 0;
    QTest::newRow("12: group 4 C") << qint64(0x12) << 5 << data << 4 << 2;
    // Five groups fill 0x00 to 0x13, so this is the first offset past them.
    QTest::newRow("14: past five groups") << qint64(0x14) << 5 << absent << 0 << 0;
    QTest::newRow("28: IRQ enable") << qint64(0x28) << 5 << absent << 0 << 0;
    QTest::newRow("50: GO/DONE") << qint64(0x50) << 5 << absent << 0 << 0;
    QTest::newRow("negative") << qint64(-1) << 5 << absent << 0 << 0;
    QTest::newRow("no groups") << qint64(0) << 0 << absent << 0 << 0;
}

void GpioLayoutTest::registerAt()
{
    QFETCH(qint64, offset);
    QFETCH(int, groups);
    QFETCH(int, kind);
    QFETCH(int, group);
    QFETCH(int, port);
    const Register reg = RegisterAt(offset, groups);
    QCOMPARE(int(reg.kind), kind);
    // An absent register has no meaningful group or port; the zeros in those rows are only fillers
    // and are not compared.
    if (reg.kind != Register::Kind::Absent) {
        QCOMPARE(reg.group, group);
        QCOMPARE(reg.port, port);
    }
}

// A group is 24 lines, eight each for A, B and C, and a card holds at most five groups, 120 lines.
// A partly filled group still counts as a whole one for the device identifier, and the name tells
// which positions have no line.
void GpioLayoutTest::chipsAsCards_data()
{
    QTest::addColumn<unsigned>("lines");
    QTest::addColumn<QStringList>("names");  // one per card
    QTest::addColumn<QList<int>>("deviceIds");

    QTest::newRow("24 lines: one group")
        << 24u << QStringList{"sim (gpiochip0, 24 lines)"} << QList<int>{0x0E50};
    QTest::newRow("48 lines (104-DIO-48E): two groups")
        << 48u << QStringList{"sim (gpiochip0, 48 lines)"} << QList<int>{0x0E60};
    QTest::newRow("16 lines: port C has none")
        << 16u << QStringList{"sim (gpiochip0, 16 lines, no line at C0-C7)"} << QList<int>{0x0E50};
    QTest::newRow("12 lines: not a multiple of 8")
        << 12u << QStringList{"sim (gpiochip0, 12 lines, no line at B4-C7)"} << QList<int>{0x0E50};
    // 54 is 24 + 24 + 6: the third group has only A0-A5, so the gap starts at A6.
    QTest::newRow("54 lines: third group partly")
        << 54u << QStringList{"sim (gpiochip0, 54 lines, no line at A6-C7 of group 2)"} << QList<int>{0x0E70};
    QTest::newRow("120 lines: five groups, one card")
        << 120u << QStringList{"sim (gpiochip0, 120 lines)"} << QList<int>{0x0E90};
    QTest::newRow("121 lines: the last one a card of its own")
        << 121u
        << QStringList{"sim (gpiochip0, lines 0-119 of 121)", "sim (gpiochip0, lines 120-120 of 121, no line at A1-C7)"}
        << QList<int>{0x0E90, 0x0E50};
    // The last card gets 300 - 240 = 60 lines, which is 24 + 24 + 12. Its group 2 ends at B3, and
    // the group number in the name counts from the card's own start.
    QTest::newRow("300 lines: three cards")
        << 300u
        << QStringList{"sim (gpiochip0, lines 0-119 of 300)", "sim (gpiochip0, lines 120-239 of 300)",
                       "sim (gpiochip0, lines 240-299 of 300, no line at B4-C7 of group 2)"}
        << QList<int>{0x0E90, 0x0E90, 0x0E70};
    // An empty chip still gives one card, with no groups and the identifier 0.
    QTest::newRow("no lines") << 0u << QStringList{"sim (gpiochip0, 0 lines)"} << QList<int>{0};
}

void GpioLayoutTest::chipsAsCards()
{
    QFETCH(unsigned, lines);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, deviceIds);
    const std::vector<CardLines> cards = SplitChip(lines);
    // A failed comparison leaves the test here, which keeps the index into names below within its
    // bounds.
    QCOMPARE(qsizetype(cards.size()), names.size());
    unsigned next = 0;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        QCOMPARE(cards[i].first, next);  // every line on exactly one card
        next += cards[i].count;
        QCOMPARE(QString::fromStdString(CardName("sim", "gpiochip0", cards[i])), names[qsizetype(i)]);
        QCOMPARE(DeviceIdFor(GroupsFor(cards[i].count)), deviceIds[qsizetype(i)]);
    }
    QCOMPARE(next, lines);
}

void GpioLayoutTest::ioBase_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("ioports");
    QTest::addColumn<int>("base");

    // Each line of the PCI text holds start, end and flags. Flag 0x100 marks an I/O range and
    // 0x200 a memory range, so 0x40101 is the one to pick.
    const QString memoryBar = "0x00000000fe000000 0x00000000fe0000ff 0x0000000000040200\n";
    const QString ioBar = "0x000000000000e000 0x000000000000e0ff 0x0000000000040101\n";
    const QString empty = "0x0000000000000000 0x0000000000000000 0x0000000000000000\n";
    const QString isa = "0000-0cf7 : PCI Bus 0000:00\n  0300-030f : 104-dio-48e.0\n  0310-0317 : other\n";
    QTest::newRow("PCI: the I/O BAR after a memory BAR") << memoryBar + ioBar + empty << QString() << 0xE000;
    QTest::newRow("PCI: memory only") << memoryBar + empty << QString() << 0;
    QTest::newRow("ISA: its claimed range") << QString() << isa << 0x300;
    QTest::newRow("ISA: hidden from a user (all zeros)")
        << QString() << "0000-0000 : 104-dio-48e.0\n" << 0;
    // The name must match to its end: ".0" must not find the range of ".01".
    QTest::newRow("ISA: a name it only starts") << QString() << "0300-030f : 104-dio-48e.01\n" << 0;
    QTest::newRow("nonsense") << "0xzz\n\n 0x 0x" << "zz-30 : 104-dio-48e.0\n : \n" << 0;
    // The I/O flag is set here, so it is the address, above the 16-bit port range, that makes the
    // result 0.
    QTest::newRow("beyond port space") << "0x0000000100000000 0x00000001000000ff 0x100\n" << QString() << 0;
}

void GpioLayoutTest::ioBase()
{
    QFETCH(QString, resource);
    QFETCH(QString, ioports);
    QFETCH(int, base);
    const std::string resourceText = resource.toStdString(), ioportsText = ioports.toStdString();
    // An empty resource text selects the ISA search by name; otherwise the PCI text is read. In
    // both, 0 stands for no base found.
    const std::int32_t found = resource.isEmpty() ? keldax::ClaimedIOBase(ioportsText, "104-dio-48e.0") : keldax::PCIIOBase(resourceText);
    QCOMPARE(found, base);
}

// The guiless main creates no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(GpioLayoutTest)
#include "gpio_layout_test.moc"
