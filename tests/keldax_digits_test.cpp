// The one strict number reader (driver/keldax_digits.h), in both the byte
// and the UTF-16 form its callers use.
#include "driver/keldax_digits.h"

#include <QTest>

#include <string>

namespace {

// No row expects a negative number, so -1 keeps "not a number" apart from a real 0, which several
// rows do expect.
constexpr qint64 Nothing = -1;

// Folds the optional into one plain number, so that QCOMPARE can print both sides when a row
// fails. The largest value the rows reach, 0x100000000, fits a qint64.
qint64 Shown(std::optional<std::uint64_t> value)
{
    return value ? qint64(*value) : Nothing;
}

}  // namespace

class KeldaxDigitsTest : public QObject {
    Q_OBJECT

private slots:
    void readsDigits_data();
    void readsDigits();
    void readsHex_data();
    void readsHex();
};

void KeldaxDigitsTest::readsDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("base");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("expected");  // Nothing: not a number

    QTest::newRow("zero") << "0" << 10 << qint64(255) << qint64(0);
    QTest::newRow("leading zeros") << "007" << 10 << qint64(255) << qint64(7);
    QTest::newRow("at max") << "255" << 10 << qint64(255) << qint64(255);
    // Too large is not the same as no number: the reader answers max + 1, here 256, so a caller
    // can tell it from the empty result of bad text.
    QTest::newRow("past max: max + 1") << "256" << 10 << qint64(255) << qint64(256);
    // 26 digits are more than 64 bits hold, so a sum that ran on unchecked would wrap around. The
    // answer is still 256, as for the row above.
    QTest::newRow("far past max, no overflow") << "99999999999999999999999999" << 10 << qint64(255) << qint64(256);
    QTest::newRow("hex, both cases") << "aF" << 16 << qint64(255) << qint64(0xAF);
    QTest::newRow("hex digit in base 10") << "1a" << 10 << qint64(255) << Nothing;
    QTest::newRow("empty") << "" << 10 << qint64(255) << Nothing;
    QTest::newRow("plus sign") << "+1" << 10 << qint64(255) << Nothing;
    QTest::newRow("minus sign") << "-1" << 10 << qint64(255) << Nothing;
    QTest::newRow("minus zero") << "-0" << 10 << qint64(255) << Nothing;
    QTest::newRow("leading blank") << " 1" << 10 << qint64(255) << Nothing;
    QTest::newRow("trailing blank") << "1 " << 10 << qint64(255) << Nothing;
    QTest::newRow("fraction") << "1.0" << 10 << qint64(255) << Nothing;
    // Base 16 alone does not allow a prefix here: the x is no digit. Taking 0x is left to ReadHex.
    QTest::newRow("prefix") << "0x10" << 16 << qint64(255) << Nothing;
    // U+FF11 is the fullwidth digit one, a digit by Unicode's classes but not one of the ASCII
    // characters the reader takes.
    QTest::newRow("digit beyond ASCII") << QString(QChar(0xFF11)) << 10 << qint64(255) << Nothing;
}

void KeldaxDigitsTest::readsDigits()
{
    QFETCH(QString, text);
    QFETCH(int, base);
    QFETCH(qint64, max);
    QFETCH(qint64, expected);
    const std::u16string wide(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
    QCOMPARE(Shown(keldax::ReadDigits(std::u16string_view(wide), base, std::uint64_t(max))), expected);
    // The two encodings agree just for ASCII text. U+FF11 becomes one '?' in Latin-1 and three
    // bytes in UTF-8, so that row is tried in the wide form alone.
    if (text.toLatin1() == text.toUtf8()) {  // the byte form sees the same characters
        const std::string bytes = text.toStdString();
        QCOMPARE(Shown(keldax::ReadDigits(std::string_view(bytes), base, std::uint64_t(max))), expected);
    }
}

void KeldaxDigitsTest::readsHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");  // at most 32 bits; Nothing: not a number

    QTest::newRow("bare") << "2A0" << qint64(0x2A0);
    QTest::newRow("0x") << "0x2a0" << qint64(0x2A0);
    QTest::newRow("0X") << "0X2A0" << qint64(0x2A0);
    QTest::newRow("zero alone") << "0" << qint64(0);
    QTest::newRow("0x0") << "0x0" << qint64(0);
    QTest::newRow("largest") << "0xFFFFFFFF" << qint64(0xFFFFFFFF);
    QTest::newRow("past 32 bits: max + 1") << "0x100000000" << qint64(0x100000000);
    QTest::newRow("prefix alone") << "0x" << Nothing;
    // At most one prefix is taken: what follows the first one, 0x10, still holds an x, which is no
    // hex digit.
    QTest::newRow("prefix twice") << "0x0x10" << Nothing;
    QTest::newRow("x without 0") << "x10" << Nothing;
    QTest::newRow("two zeros before x") << "00x10" << Nothing;
    QTest::newRow("sign after prefix") << "0x-10" << Nothing;
    QTest::newRow("sign before prefix") << "-0x10" << Nothing;
    QTest::newRow("blank after prefix") << "0x 10" << Nothing;
    QTest::newRow("empty") << "" << Nothing;
}

void KeldaxDigitsTest::readsHex()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    const std::u16string wide(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
    // The texts of these rows are all ASCII, so the byte form needs no check such as readsDigits
    // makes.
    const std::string bytes = text.toStdString();
    QCOMPARE(Shown(keldax::ReadHex(std::u16string_view(wide), 0xFFFFFFFFu)), expected);
    QCOMPARE(Shown(keldax::ReadHex(std::string_view(bytes), 0xFFFFFFFFu)), expected);
}

QTEST_APPLESS_MAIN(KeldaxDigitsTest)
#include "keldax_digits_test.moc"
