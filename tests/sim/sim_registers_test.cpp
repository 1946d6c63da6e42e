// A card's register file through the Rel functions and absolute ports: widths,
// bounds, the writes that raise interrupts, and reset.
#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "sim/keldax_sim.h"
#include "sim_test_support.h"

#include <QTest>

using keldax::COSGroupPort;
using simtest::DeadlineMs;
using simtest::WaitThread;

namespace {

// Masks out the rest of the IRQ status, since the done bits of pulse trains live in the same
// register.
bool COSInterruptFlagged(std::int32_t card)
{
    return (std::uint32_t(RelInPortL(card, keldax::RegIRQStatus)) & keldax::IRQStatusCOS) != 0;
}

}  // namespace

// The tests rely on the default bank's three cards: card 0 has two COS groups, card 1 has one and
// card 2 is a plain card without any. init sets the bank anew before each test, so registers start
// at 0 and no interrupt is latched.
class SimRegistersTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(simtest::SetFreshDefaultBank()); }
    void cleanup() { KSimSetBank(""); }

    void registerWidthsAreLittleEndian()
    {
        // Stored from 0x100 as 44 33 22 11. A long read at 0x101 gets 33 22 11 and the untouched
        // 00 at 0x104, which makes 0x00112233.
        RelOutPortL(2, 0x100, 0x11223344);
        QCOMPARE(RelInPortB(2, 0x100), 0x44);
        QCOMPARE(RelInPortB(2, 0x103), 0x11);
        QCOMPARE(RelInPort(2, 0x100), 0x3344);
        QCOMPARE(RelInPort(2, 0x102), 0x1122);
        QCOMPARE(RelInPortL(2, 0x100), 0x11223344);
        QCOMPARE(RelInPortL(2, 0x101), 0x00112233);

        // 0x12345 is cut to 0x2345, so 0x201 holds 45 and 0x202 holds 23. The byte write below
        // keeps AB of 0x1AB at 0x200.
        RelOutPort(2, 0x201, 0x12345);  // extra bits dropped, unaligned is fine
        RelOutPortB(2, 0x200, 0x1AB);
        QCOMPARE(RelInPortL(2, 0x200), 0x002345AB);

        // The register file ends at 0x2000: bytes past it read all ones.
        RelOutPortL(2, 0x1FFE, std::int32_t(0xAABBCCDD));
        // DD and CC fit at 0x1FFE and 0x1FFF. The upper two bytes of the write are dropped, and a
        // long read fills their place with FF.
        QCOMPARE(RelInPort(2, 0x1FFE), 0xCCDD);
        QCOMPARE(std::uint32_t(RelInPortL(2, 0x1FFE)), 0xFFFFCCDDu);
        QCOMPARE(RelInPortB(2, 0x2000), 0xFF);
        QCOMPARE(RelInPortB(2, -1), 0xFF);
        // Offsets -2 and -1 give FF for the low half, while offsets 0 and 1 are inside the file
        // and still 0.
        QCOMPARE(std::uint32_t(RelInPortL(2, -2)), 0x0000FFFFu);
        QCOMPARE(std::uint32_t(RelInPortL(2, INT32_MAX)), 0xFFFFFFFFu);
        // Nothing is compared after these writes: they only have to return. INT32_MAX - 1 plus 3,
        // the offset of the last byte, no longer fits in 32 bits.
        RelOutPortL(2, INT32_MAX - 1, -1);
        RelOutPortL(2, INT32_MIN, -1);
    }

    void absolutePorts()
    {
        // Cards 0, 1 and 2 have their ports from 0x300, 0x2A0 and 0x020. Absolute and Rel calls
        // reach the same bytes, checked in both directions.
        OutPortB(0x300 + 0x10, 0x5A);
        QCOMPARE(RelInPortB(0, 0x10), 0x5A);
        RelOutPortB(1, 0x3F, 0x77);
        QCOMPARE(InPortB(0x2A0 + 0x3F), 0x77);
        QCOMPARE(InPortB(0x2A0 + 0x40), 0xFF);  // past the card's ports
        RelOutPortB(2, 0x00, 0x42);
        QCOMPARE(InPortB(0x020), 0x42);
        QCOMPARE(InPortB(0x1000), 0xFF);
        OutPortB(0x1000, 0x12);  // ignored
        QCOMPARE(InPortB(0x1000), 0xFF);
        QCOMPARE(InPortB(keldax::SystemPort), 0x0030);
    }

    void writesThatRaiseInterrupts_data()
    {
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("port");  // absolute when `absolute`
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<bool>("raises");
        QTest::newRow("data port changes") << 0 << COSGroupPort(0, 0) << 0x05 << false << true;
        QTest::newRow("data port of group 1") << 0 << COSGroupPort(1, 2) << 0x80 << false << true;
        // Registers of a fresh bank are 0, so writing 0 is no change and raises nothing.
        QTest::newRow("data port keeps its value") << 0 << COSGroupPort(0, 1) << 0x00 << false << false;
        QTest::newRow("control register") << 0 << keldax::COSGroupControl(0) << 0x80 << false << false;
        // Card 1 has group 0 only and card 2 has no group, so a changed byte at these offsets is
        // no COS event.
        QTest::newRow("group the card lacks") << 1 << COSGroupPort(1, 0) << 0x01 << false << false;
        QTest::newRow("plain card") << 2 << COSGroupPort(0, 0) << 0x01 << false << false;
        QTest::newRow("data port by absolute port") << 1 << 0x2A0 + COSGroupPort(0, 2) << 0x33 << true << true;
        QTest::newRow("view refresh write") << 0 << 0x300 + keldax::COSRefreshPort << 0x00 << true << false;
    }
    void writesThatRaiseInterrupts()
    {
        QFETCH(int, card);
        QFETCH(int, port);
        QFETCH(int, value);
        QFETCH(bool, absolute);
        QFETCH(bool, raises);
        QVERIFY(!COSInterruptFlagged(card));
        // An absolute write names no card. The card column then tells where to look for the flag,
        // and must be the card that owns the port.
        if (absolute)
            OutPortB(port, value);
        else
            RelOutPortB(card, port, value);
        QCOMPARE(COSInterruptFlagged(card), raises);
        // Clears the flag but not the latched interrupt, which the wait below must still receive.
        RelOutPortL(card, keldax::RegIRQStatus, std::int32_t(keldax::IRQStatusCOS));  // write 1 to clear
        QVERIFY(!COSInterruptFlagged(card));
        if (raises) {  // and the interrupt waits for the next wait
            WaitThread wait(card, 1);
            const auto outcome = wait.Outcome();
            QVERIFY(outcome);
            QCOMPARE(outcome->result, 1);
        }
    }

    void resetClearsTheCard()
    {
        // Leaves something in each place the reset has to empty: a plain register, a data port
        // with its interrupt, and a running train.
        RelOutPortL(0, 0x10, 0x12345678);
        RelOutPortB(0, COSGroupPort(0, 0), 0x01);  // latches an interrupt
        simtest::StartTrain(0, 3, 0xFF, 0xFFFF, 0xFFFF);
        QCOMPARE(RelInPortL(0, keldax::RegGoDone), 0x08);
        RelOutPortB(0, keldax::RegReset, keldax::ResetCommand);
        // RegReset is in the list too: the command written to it must not read back.
        for (std::int32_t offset : {0x00, 0x10, keldax::RegIRQStatus, keldax::RegGoDone, keldax::RegReset, 0x400})
            QCOMPARE(RelInPortL(0, offset), 0);
        // A leftover interrupt would end this wait with 1. Seeing it pending and then ended by the
        // abort with 0 proves the latch was empty.
        WaitThread wait(0, 2);  // the latched interrupt went with the reset
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, DeadlineMs);
        QCOMPARE(AbortRequest(0), 1);
        const auto outcome = wait.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 0);
    }
};

QTEST_GUILESS_MAIN(SimRegistersTest)
#include "sim_registers_test.moc"
