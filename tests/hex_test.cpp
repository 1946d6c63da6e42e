// Hexadecimal formatting and the strict parsing of what the user types.
#include "cards/hex.h"

#include <QTest>

using namespace kcards;

// Pins down how numbers are written as hexadecimal and which texts are read back as 32-bit values.
// The two table-driven tests take their rows from the _data slot of the same name. The parser
// comes in two forms, one returning an empty optional and one throwing HexConversionError, and
// parseHex holds both to the same table.
class HexTest : public QObject {
    Q_OBJECT

private slots:
    void formatHex_data();
    void formatHex();
    void parseHex_data();
    void parseHex();
    void parseHexMessage();
};

void HexTest::formatHex_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");

    QTest::newRow("padded to two") << 0xAu << 2 << u"0A"_qs;
    QTest::newRow("zero padded") << 0u << 4 << u"0000"_qs;
    QTest::newRow("padded to eight") << 1u << 8 << u"00000001"_qs;
    // The digit count is a minimum width: 0x1FF needs three digits and keeps them, as cutting it
    // to two would show another number.
    QTest::newRow("more digits kept") << 0x1FFu << 2 << u"1FF"_qs;
    QTest::newRow("upper case") << 0xABCDEFu << 4 << u"ABCDEF"_qs;
    QTest::newRow("all bits set") << 0xFFFFFFFFu << 8 << u"FFFFFFFF"_qs;
    QTest::newRow("all bits set, short width") << 0xFFFFFFFFu << 2 << u"FFFFFFFF"_qs;
    QTest::newRow("top bit alone") << 0x80000000u << 2 << u"80000000"_qs;
}

void HexTest::formatHex()
{
    QFETCH(quint32, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(FormatHex(value, digits), expected);
}

void HexTest::parseHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("value");

    QTest::newRow("zero") << u"0"_qs << true << 0u;
    QTest::newRow("lower case") << u"1c"_qs << true << 0x1Cu;
    QTest::newRow("mixed case") << u"aBcD"_qs << true << 0xABCDu;
    QTest::newRow("largest") << u"FFFFFFFF"_qs << true << 0xFFFFFFFFu;
    QTest::newRow("eight digits, top nibble 1") << u"10000000"_qs << true << 0x10000000u;
    QTest::newRow("leading zeros free") << u"0000000000FF"_qs << true << 0xFFu;
    // Nine characters but eight significant digits, so the limit cannot be a plain check of the
    // text's length.
    QTest::newRow("leading zero before largest") << u"0FFFFFFFF"_qs << true << 0xFFFFFFFFu;

    QTest::newRow("empty") << QString() << false << 0u;
    QTest::newRow("not a digit") << u"g"_qs << false << 0u;
    QTest::newRow("letters") << u"XYZ"_qs << false << 0u;
    QTest::newRow("leading space") << u" 1"_qs << false << 0u;
    QTest::newRow("trailing space") << u"1 "_qs << false << 0u;
    QTest::newRow("inner space") << u"1 2"_qs << false << 0u;
    QTest::newRow("plus sign") << u"+1"_qs << false << 0u;
    QTest::newRow("minus sign") << u"-1"_qs << false << 0u;
    QTest::newRow("second dollar") << u"$1"_qs << false << 0u;
    QTest::newRow("0x prefix") << u"0x1"_qs << false << 0u;
    QTest::newRow("h suffix") << u"1h"_qs << false << 0u;
    // This is 2 to the power of 32, one more than a quint32 holds; it must be refused, not wrapped
    // to 0.
    QTest::newRow("nine significant digits") << u"100000000"_qs << false << 0u;
    QTest::newRow("nine significant, all F") << u"FFFFFFFFF"_qs << false << 0u;
    // Unicode gives this character and some of those below a digit value, so a parser relying on
    // Unicode's idea of a digit would let them in. Only ASCII digits and letters count.
    QTest::newRow("fullwidth digit") << u"\uFF11"_qs << false << 0u;
    QTest::newRow("fullwidth letter") << u"\uFF21"_qs << false << 0u;
    QTest::newRow("Arabic-Indic digit") << u"\u0663"_qs << false << 0u;
    QTest::newRow("superscript two") << u"\u00B2"_qs << false << 0u;
}

// TryParseHex and ParseHex agree on every text; only ParseHex explains a
// refusal, naming the text with the "$" the user never types.
void HexTest::parseHex()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(quint32, value);

    const std::optional<std::uint32_t> tried = TryParseHex(text);
    QCOMPARE(tried.has_value(), ok);
    if (ok) {
        QCOMPARE(*tried, value);
        QCOMPARE(ParseHex(text), value);
        // Refused rows go on to the message check below; their value column is a filler that
        // nothing compares.
        return;
    }
    try {
        ParseHex(text);
        QFAIL("ParseHex accepted the text");
    } catch (const HexConversionError &error) {
        // The text goes into the message unchanged, even when empty or when it brings a dollar of
        // its own: "$1" is reported as '$$1'.
        QCOMPARE(QString::fromStdString(error.what()), u"'$"_qs + text + u"' is not a valid integer value"_qs);
    }
}

void HexTest::parseHexMessage()
{
    // The try block below would pass in silence if nothing were thrown, so the throw is demanded
    // first.
    QVERIFY_THROWS_EXCEPTION(HexConversionError, ParseHex(u"XYZ"_qs));
    try {
        ParseHex(u"XYZ"_qs);
    } catch (const HexConversionError &error) {
        QCOMPARE(error.what(), "'$XYZ' is not a valid integer value");
    }
}

// No application object is created, so nothing tested here may depend on an event loop.
QTEST_APPLESS_MAIN(HexTest)
#include "hex_test.moc"
