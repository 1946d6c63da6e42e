// QueryCardInfo's name sizes and faults, and card numbers outside the bank,
// which every function must refuse without touching memory.
#include "driver/keldax.h"
#include "sim/keldax_sim.h"
#include "sim_test_support.h"

#include <QTest>

#include <cerrno>
#include <cstring>
#include <vector>

using simtest::Guard;

// Checks what QueryCardInfo reports and writes for many buffer sizes, forced faults and null
// pointers, then that card numbers outside the bank are refused by driver and control calls alike.
// The name test is driven by a table and fills its buffer with a guard value, so that a byte
// written too far shows. Each test starts on a fresh default bank, because names and faults set on
// a card would otherwise carry over.
class SimCardInfoTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(simtest::SetFreshDefaultBank()); }
    void cleanup() { KSimSetBank(""); }

    void queryCardInfoNameSizes_data()
    {
        QTest::addColumn<QByteArray>("name");  // empty: the card's own "KX-DIO48S (simulated)"
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("forcedSize");  // -1: not forced
        QTest::addColumn<int>("reportedSize");
        QTest::addColumn<QByteArray>("written");  // what the buffer holds, NUL excluded; null: untouched
        const QByteArray longName(300, 'N');
        QTest::newRow("short name") << QByteArray() << 256 << -1 << 22 << QByteArray("KX-DIO48S (simulated)");
        // The capacity counts the terminating NUL: 256 leaves room for 255 of the 300 characters,
        // and the reported size is the 256 bytes used, not the 301 needed.
        QTest::newRow("long name cut") << longName << 256 << -1 << 256 << QByteArray(255, 'N');
        QTest::newRow("name just fits") << QByteArray(255, 'F') << 256 << -1 << 256 << QByteArray(255, 'F');
        QTest::newRow("small capacity") << QByteArray() << 4 << -1 << 4 << QByteArray("KX-");
        // An empty but non-null array: the one byte of room takes the NUL, so the buffer is
        // written, unlike in the null rows below.
        QTest::newRow("capacity 1") << QByteArray() << 1 << -1 << 1 << QByteArray("");
        // With no room nothing is written, and the size reported is the one needed: 21 characters
        // and the NUL make 22.
        QTest::newRow("capacity 0") << QByteArray() << 0 << -1 << 22 << QByteArray();
        QTest::newRow("negative capacity") << QByteArray() << -5 << -1 << 22 << QByteArray();
        // A forced size changes only the number reported; the name is still written by the real
        // capacity.
        for (int forced : {0, 1, 256, 5000, -7})
            QTest::addRow("forced size %d", forced) << QByteArray() << 256 << forced << forced
                                                    << QByteArray("KX-DIO48S (simulated)");
        QTest::newRow("forced beyond small capacity") << longName << 8 << 5000 << 5000 << QByteArray(7, 'N');
    }
    void queryCardInfoNameSizes()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, capacity);
        QFETCH(int, forcedSize);
        QFETCH(int, reportedSize);
        QFETCH(QByteArray, written);
        if (!name.isEmpty())
            KSimSetCardName(0, name.constData());
        KSimSetQueryFault(0, 0, forcedSize);
        // Larger than the biggest capacity in the table, 256, so an overrun lands on guard bytes
        // inside the vector, where the loop below finds it.
        std::vector<char> buffer(600, char(Guard));
        std::int32_t deviceId = 0, base = 0, size = capacity;
        QCOMPARE(QueryCardInfo(0, &deviceId, &base, &size, buffer.data()), 1);
        QCOMPARE(size, reportedSize);
        QCOMPARE(deviceId, KSIM_DEVICE_COS2);
        QCOMPARE(base, 0x300);
        std::size_t untouchedFrom = 0;
        // isNull, not isEmpty, tells "nothing written" from "an empty name written"; in the first
        // case the check for guard bytes starts at byte 0.
        if (!written.isNull()) {
            QCOMPARE(QByteArray(buffer.data()), written);
            // Skips the name and its NUL: for "KX-" the bytes from index 4 on must be untouched.
            untouchedFrom = std::size_t(written.size() + 1);
        }
        for (std::size_t i = untouchedFrom; i < buffer.size(); ++i)
            QVERIFY2(buffer[i] == char(Guard), qPrintable(QString("byte %1 written").arg(i)));
    }

    void queryCardInfoFaultsAndNullPointers()
    {
        KSimSetQueryFault(1, 1, -1);
        std::int32_t deviceId = 0, base = 0, size = 256;
        char name[256] = {};
        QCOMPARE(QueryCardInfo(1, &deviceId, &base, &size, name), 0);
        QCOMPARE(deviceId, KSIM_DEVICE_COS1);  // outs still written
        QCOMPARE(base, 0x2A0);
        QCOMPARE(QByteArray(name), QByteArray("KX-DIO24S (simulated)"));
        KSimSetQueryFault(1, 0, -1);
        QCOMPARE(QueryCardInfo(1, &deviceId, &base, &size, name), 1);

        // The earlier queries overwrote size, which is both the capacity passed in and the size
        // handed back.
        size = 256;
        QCOMPARE(QueryCardInfo(2, nullptr, nullptr, &size, nullptr), 1);
        QCOMPARE(size, 21);  // needed size of "KX-DIO96 (simulated)"
        QCOMPARE(QueryCardInfo(2, nullptr, nullptr, nullptr, name), 1);
    }

    void outOfRangeCards()
    {
        // The bank holds cards 0 to 2, so -1 and 3 are the nearest numbers outside it; the
        // extremes would expose a range check that overflows.
        for (std::int32_t card : {-1, 3, 1000, INT32_MAX, INT32_MIN}) {
            const QByteArray what = QByteArray::number(card);
            // Non-zero starting values, so the zeros checked below must have been written by the
            // refused call.
            std::int32_t deviceId = 7, base = 7, size = 256;
            char name[256] = "x";
            QVERIFY2(QueryCardInfo(card, &deviceId, &base, &size, name) == 0, what);
            QVERIFY2(deviceId == 0 && base == 0 && size == 0 && name[0] == '\0', what);
            QVERIFY2(RelInPortB(card, 0) == 0xFF, what);
            QVERIFY2(RelInPort(card, 0) == 0xFFFF, what);
            QVERIFY2(std::uint32_t(RelInPortL(card, 0)) == 0xFFFFFFFFu, what);
            RelOutPortB(card, 0, 1);
            RelOutPort(card, 0, 1);
            RelOutPortL(card, 0, 1);
            std::uint8_t data[15];
            std::memset(data, Guard, sizeof data);
            // Cleared so that an error left by an earlier call can't pass for this wait's.
            errno = 0;
            QVERIFY2(COSWaitForIRQ(card, 1, data) == 0, what);
            QVERIFY2(simtest::IsDriverError(errno), what);
            QVERIFY2(data[0] == Guard, what);
            QVERIFY2(AbortRequest(card) == 0, what);
            const std::uint8_t bytes[3] = {1, 2, 3};
            // The control calls return nothing that is checked here; they must leave no delivered
            // interrupt or pending wait behind for this number.
            KSimInjectIRQ(card, bytes, 3);
            KSimFailNextWait(card, 5);
            KSimSetAutoIRQ(card, 10);
            KSimSetQueryFault(card, 1, 5);
            KSimSetCardName(card, "x");
            QVERIFY2(KSimIRQsDelivered(card) == 0 && KSimPendingWaits(card) == 0, what);
        }
        for (std::int32_t card = 0; card < 3; ++card)
            QCOMPARE(RelInPortL(card, 0), 0);  // no write leaked onto a real card
    }
};

QTEST_GUILESS_MAIN(SimCardInfoTest)
#include "sim_card_info_test.moc"
