// The record of driver calls: what each of the twelve functions leaves in
// it, switching it on and off, clearing it, and a new bank's fresh record.
#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "sim/keldax_sim.h"
#include "sim_test_support.h"

#include <QTest>

// Makes one call of each driver function with recording on, then compares the record, entry by
// entry and in call order, with a table of names, arguments and results. The same record then
// serves to check reads outside its range, switching off, clearing and a change of bank, so the
// order of the steps matters. Each test starts on a fresh default bank of three cards.
class SimCallRecordTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(simtest::SetFreshDefaultBank()); }
    void cleanup() { KSimSetBank(""); }

    void callRecord()
    {
        using namespace keldax;
        KSimRecordCalls(1);
        KSimClearCalls();
        const std::uint8_t bytes[3] = {1, 2, 3};
        KSimInjectIRQ(1, bytes, 3);  // control calls are not recorded
        std::int32_t deviceId, base, size = 256;
        char name[256];
        std::uint8_t data[3];
        GetNumCards();
        QueryCardInfo(1, &deviceId, &base, &size, name);
        InPortB(SystemPort);
        OutPortB(0x300 + COSRefreshPort, 0);
        RelOutPortB(0, RegReset, ResetCommand);
        // Sets up the reads below: of 0x800, the byte read returns the low 0x00 and the word read
        // the whole 0x800.
        RelOutPort(0, 0x120, 0x800);
        RelOutPortL(0, RegIRQStatus, -1);
        RelInPortB(0, 0x120);
        RelInPort(0, 0x120);
        // Card 5 is outside the bank, so the read gives all ones, recorded as -1.
        RelInPortL(5, RegGoDone);
        // Returns 1 because of the change injected before; with none waiting it would block the
        // test.
        COSWaitForIRQ(1, 1, data);
        AbortRequest(1);
        struct Row {
            const char *function;
            // Pointer arguments are expected as 0, as are places a function has no argument for.
            std::int32_t args[3];
            std::int32_t result;
        };
        const Row expected[] = {
            {"GetNumCards", {0, 0, 0}, 3},
            {"QueryCardInfo", {1, 0, 0}, 1},
            {"InPortB", {SystemPort, 0, 0}, 0x30},
            {"OutPortB", {0x300 + COSRefreshPort, 0, 0}, 1},
            {"RelOutPortB", {0, RegReset, ResetCommand}, 1},
            {"RelOutPort", {0, 0x120, 0x800}, 1},
            {"RelOutPortL", {0, RegIRQStatus, -1}, 1},
            {"RelInPortB", {0, 0x120}, 0x00},
            {"RelInPort", {0, 0x120}, 0x800},
            {"RelInPortL", {5, RegGoDone}, -1},
            {"COSWaitForIRQ", {1, 1, 0}, 1},
            {"AbortRequest", {1, 0, 0}, 0},
        };
        // Compared first because a mismatch ends the test, which keeps expected[i] below within
        // its bounds.
        QCOMPARE(KSimCallCount(), std::int32_t(std::size(expected)));
        for (std::int32_t i = 0; i < KSimCallCount(); ++i) {
            KSimCall call{};
            QVERIFY(KSimGetCall(i, &call));
            const Row &row = expected[i];
            QCOMPARE(QByteArray(call.function), QByteArray(row.function));
            for (int a = 0; a < 3; ++a)
                QCOMPARE(call.args[a], row.args[a]);
            QCOMPARE(call.result, row.result);
        }
        KSimCall call{};
        QCOMPARE(KSimGetCall(-1, &call), 0);
        QCOMPARE(KSimGetCall(KSimCallCount(), &call), 0);

        KSimRecordCalls(0);
        GetNumCards();
        QCOMPARE(KSimCallCount(), std::int32_t(std::size(expected)));
        KSimClearCalls();
        QCOMPARE(KSimCallCount(), 0);
        KSimRecordCalls(1);
        GetNumCards();
        QVERIFY(KSimSetBank("cos1"));  // a new bank starts a new record
        QCOMPARE(KSimCallCount(), 0);
    }
};

QTEST_GUILESS_MAIN(SimCallRecordTest)
#include "sim_call_record_test.moc"
