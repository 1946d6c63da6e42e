// What every driver library must do for the programs, checked through the
// twelve functions alone, loaded as the programs load them, on card 0, a
// card with COS groups, whose lines a test bench moves and watches from
// outside (stimulus.h). CTest runs it on our simulator; scripts/vm-check.sh
// runs the same program on the GPIO library in a virtual machine.
#include "driver/cos_cards.h"
#include "driver/driver_loader.h"
#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "tests/contract/stimulus.h"
#include "tests/wait_thread.h"

#include <QDeadlineTimer>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

using contract::LinesPerGroup;
using keldax::COSGroupControl;
using keldax::COSGroupPort;
using waittest::DeadlineMs;
using waittest::Guard;

namespace {

// The driver as the programs load it, set once by initTestCase.
keldax::Driver driver;

// A wait ends here as a program ends it: by AbortRequest.
void AbortWait(std::int32_t card)
{
    driver.AbortRequest(card);
}

// Fixes what this program does not vary, the loaded driver and the way a wait is aborted. With
// `data` false the wait is called without a buffer.
class WaitThread : public waittest::WaitThread {
public:
    WaitThread(std::int32_t card, std::int32_t groups, bool data = true)
        : waittest::WaitThread(driver, card, groups, AbortWait, data)
    {
    }
};

// 8255 mode 0 with ports A, B and C all inputs.
constexpr std::int32_t AllPortsInput = 0x9B;

// QCOMPARE compares a QByteArray whole and prints both sides when they differ.
QByteArray Bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

}  // namespace

// Fails the test unless the wait blocks: it returned at once, with an
// interrupt left over or a refusal, or never got to wait.
#define AWAIT_PENDING(wait)                                                                                         \
    do {                                                                                                            \
        QTRY_VERIFY_WITH_TIMEOUT((wait).Finished() || stimulus_->WaitPending((wait).Tid()), DeadlineMs);          \
        QVERIFY2(!(wait).Finished(), "the wait returned at once");                                                  \
    } while (false)

// Runs its slots in the order declared: initTestCase once, then init before each test or data row.
// Waits run on their own threads, while the test's thread moves lines through stimulus_ and checks
// the result. A test that needs an edge to wake a wait must first see it pending, or the edge
// could come too early.
class DriverContractTest : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip all the tests, so each of them can rely on the driver, the
    // stimulus and at least one COS group.
    void initTestCase()
    {
        const keldax::LoadedDriver loaded = keldax::LoadDriverLibrary();
        QVERIFY2(loaded.driver, loaded.failure.c_str());
        driver = *loaded.driver;
        std::string error;
        stimulus_ = contract::MakeStimulus(driver, error);
        QVERIFY2(stimulus_, error.c_str());
        error = stimulus_->Reset();
        QVERIFY2(error.empty(), error.c_str());
        QVERIFY(driver.GetNumCards() >= 1);
        std::int32_t deviceId = 0, base = 0, size = 0;
        QVERIFY(driver.QueryCardInfo(0, &deviceId, &base, &size, nullptr) != 0);
        // The device id decides how many groups the tests use; rows for groups the card lacks are
        // skipped.
        groups_ = keldax::COSGroupsOf(deviceId);
        base_ = base;
        QVERIFY2(groups_ >= 1, qPrintable(QString("card 0 has no COS groups (device %1)").arg(deviceId, 4, 16)));
    }

    // Inputs all low and no interrupt held, whatever the test before left.
    void init()
    {
        // The order matters: inputs go low and ports turn to inputs first, as either may raise an
        // interrupt, and only then are held interrupts drained.
        const std::string error = stimulus_->Reset();
        QVERIFY2(error.empty(), error.c_str());
        for (int group = 0; group < groups_; ++group)
            driver.RelOutPortB(0, COSGroupControl(group), AllPortsInput);
        // Takes held interrupts one wait at a time until a wait has to be aborted. With two held,
        // the first two passes return them and the third blocks, is aborted and ends the loop.
        for (int taken = 0;; ++taken) {
            QVERIFY2(taken < 1000, "interrupts keep coming with the inputs still");
            WaitThread wait(0, groups_);
            // Ended by an interrupt held, or pending and then aborted.
            QDeadlineTimer deadline(DeadlineMs);
            // An abort is tried only once the thread is seen blocked, and tried again while it
            // returns 0. The loop also stops when the wait ends by itself or time runs out.
            while (!wait.Finished() && !deadline.hasExpired()
                   && !(stimulus_->WaitPending(wait.Tid()) && driver.AbortRequest(0) != 0))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto outcome = wait.Outcome();
            QVERIFY(outcome);
            // Result 0 must mean our own abort; any other error is a failure, not an empty queue.
            if (outcome->result == 0) {
                QCOMPARE(outcome->error, KELDAX_ERROR_ABORTED);
                break;
            }
        }
    }

    void cardInfo()
    {
        // Larger than the capacity of 256 given below and filled with Guard, so that writes past
        // the name or the capacity show.
        std::vector<char> name(300, char(Guard));
        std::int32_t deviceId = 0, base = 0, size = 256;
        QVERIFY(driver.QueryCardInfo(0, &deviceId, &base, &size, name.data()) != 0);
        // Bounded, so a missing terminator gives 256 and fails the next check instead of running
        // on.
        const std::size_t length = strnlen(name.data(), 256);
        QVERIFY2(length > 0 && length < 256, "no NUL-terminated name");
        // On return `size` counts the terminator: a name of 10 characters gives 11.
        QCOMPARE(size, std::int32_t(length + 1));
        QCOMPARE(base, base_);
        for (std::size_t i = length + 1; i < name.size(); ++i)
            QVERIFY2(name[i] == char(Guard), qPrintable(QString("byte %1 written past the name").arg(i)));
    }

    void nameCutToCapacity_data()
    {
        QTest::addColumn<int>("capacity");
        // Capacity 4 leaves room for three characters and the NUL, capacity 1 for the NUL alone;
        // for 0 and below nothing may be written.
        for (int capacity : {4, 1})
            QTest::addRow("capacity %d", capacity) << capacity;
        QTest::newRow("capacity 0") << 0;
        QTest::newRow("negative capacity") << -5;
    }
    void nameCutToCapacity()
    {
        QFETCH(int, capacity);
        // The whole name, as the reference for the cut one. Its first three characters are
        // compared at capacity 4, so it must have at least that many.
        char full[256] = {};
        std::int32_t size = sizeof full;
        QVERIFY(driver.QueryCardInfo(0, nullptr, nullptr, &size, full) != 0);
        std::vector<char> name(64, char(Guard));
        size = capacity;
        QVERIFY(driver.QueryCardInfo(0, nullptr, nullptr, &size, name.data()) != 0);
        const std::size_t written = capacity > 0 ? std::size_t(capacity) : 0;
        if (written > 0) {
            // Checked before the name is read as a string, as it guarantees the string ends within
            // the capacity.
            QCOMPARE(name[written - 1], '\0');
            QCOMPARE(QByteArray(name.data()), QByteArray(full, qsizetype(written - 1)));
        }
        for (std::size_t i = written; i < name.size(); ++i)
            QVERIFY2(name[i] == char(Guard), qPrintable(QString("byte %1 written past the capacity").arg(i)));
    }

    void outOfRangeCards_data()
    {
        QTest::addColumn<bool>("pastLast");
        QTest::addColumn<int>("card");
        // The card here is a placeholder; the test replaces it with the card count, the first
        // number that is not a card.
        QTest::newRow("one past the last") << true << 0;
        for (int card : {-1, INT32_MAX, INT32_MIN})
            QTest::addRow("%d", card) << false << card;
    }
    void outOfRangeCards()
    {
        QFETCH(bool, pastLast);
        QFETCH(int, card);
        if (pastLast)
            card = driver.GetNumCards();
        char name[16];
        std::memset(name, Guard, sizeof name);
        std::int32_t size = 0;  // nothing may be written
        QCOMPARE(driver.QueryCardInfo(card, nullptr, nullptr, &size, name), 0);
        QCOMPARE(name[0], char(Guard));
        // A failed read gives all ones in the width asked for.
        QCOMPARE(driver.RelInPortB(card, 0), 0xFF);
        QCOMPARE(driver.RelInPort(card, 0), 0xFFFF);
        // The return value is signed, so all ones would compare as -1 without the cast.
        QCOMPARE(std::uint32_t(driver.RelInPortL(card, 0)), 0xFFFFFFFFu);
        // Writes have no result to check; they only have to return.
        driver.RelOutPortB(card, 0, 1);
        driver.RelOutPort(card, 0, 1);
        driver.RelOutPortL(card, 0, 1);
        QCOMPARE(driver.AbortRequest(card), 0);
        WaitThread wait(card, 1);
        const auto outcome = wait.Outcome();
        QVERIFY2(outcome, "the wait blocked");
        QCOMPARE(outcome->result, 0);
        QVERIFY(waittest::IsDriverError(outcome->error));
        // A refused wait leaves the caller's buffer as it was.
        QCOMPARE(outcome->data[0], Guard);
    }

    void outputsDriveTheLines_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("value");
        for (int group : {0, 1})
            for (int port = 0; port < 3; ++port)
                for (int value : {0xA5, 0x5A, 0xFF, 0x00})
                    QTest::addRow("group %d port %c %02X", group, 'A' + port, value) << group << port << value;
    }
    void outputsDriveTheLines()
    {
        QFETCH(int, group);
        QFETCH(int, port);
        QFETCH(int, value);
        if (group >= groups_)
            QSKIP("the card has fewer groups");
        // The group must be switched to outputs before its ports can drive the lines.
        driver.RelOutPortB(0, COSGroupControl(group), keldax::AllPortsOutput);
        // For 0xA5 this writes 0x5A first, so the next write flips all eight bits and a level left
        // from earlier cannot pass.
        driver.RelOutPortB(0, COSGroupPort(group, port), 0xFF ^ value);  // every line moves
        driver.RelOutPortB(0, COSGroupPort(group, port), value);
        // Checked twice: through the port's register here, then line by line from outside below.
        QCOMPARE(driver.RelInPortB(0, COSGroupPort(group, port)), value);
        for (int bit = 0; bit < 8; ++bit) {
            // Lines count through the groups, 24 each: group 1, port B, bit 3 is 24 + 8 + 3 = 35.
            const auto level = stimulus_->Output(group * LinesPerGroup + port * 8 + bit);
            QVERIFY2(level, "the line's level cannot be seen");
            QVERIFY2(*level == ((value >> bit & 1) != 0), qPrintable(QString("bit %1").arg(bit)));
        }
    }

    void inputsAreRead_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("value");
        for (int group : {0, 1})
            for (int port = 0; port < 3; ++port)
                for (int value : {0x81, 0x5A})
                    QTest::addRow("group %d port %c %02X", group, 'A' + port, value) << group << port << value;
    }
    void inputsAreRead()
    {
        QFETCH(int, group);
        QFETCH(int, port);
        QFETCH(int, value);
        if (group >= groups_)
            QSKIP("the card has fewer groups");
        // init left the ports as inputs and the lines low, so only the bits set here can read
        // high.
        for (int bit = 0; bit < 8; ++bit)
            QVERIFY(stimulus_->SetInput(group * LinesPerGroup + port * 8 + bit, (value >> bit & 1) != 0));
        // The other two ports must stay 0, which shows up a line mapped to the wrong port.
        for (int other = 0; other < 3; ++other)
            QCOMPARE(driver.RelInPortB(0, COSGroupPort(group, other)), other == port ? value : 0);
    }

    void widerReadsAreLittleEndian()
    {
        // Bits 2 and 4 make 0x04 + 0x10 in port A; bits 1 and 4 of port B make 0x02 + 0x10.
        for (int bit : {2, 4, 8 + 1, 8 + 4})  // A = 0x14, B = 0x12
            QVERIFY(stimulus_->SetInput(bit, true));
        // The port addressed is the low byte and the next one the high byte: 0x14 + (0x12 << 8).
        QCOMPARE(driver.RelInPort(0, COSGroupPort(0, 0)), 0x1214);
        // Starting at B, the high byte is port C, which is low.
        QCOMPARE(driver.RelInPort(0, COSGroupPort(0, 1)), 0x0012);
    }

    // Each edge of an input line is an interrupt, whose COS data is every
    // port as the edge left it, one group after the other, as many groups
    // as asked; nothing is held over for the next wait.
    void oneEdgeOneInterrupt_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("asked");  // groups; 0: as many as the card has
        QTest::newRow("A0") << 0 << 0;
        QTest::newRow("B5") << 13 << 0;
        QTest::newRow("C7") << 23 << 0;
        QTest::newRow("group 1 A0") << 24 << 0;
        QTest::newRow("group 1 C7") << 47 << 0;
        QTest::newRow("A3, one group asked") << 3 << 1;
    }
    void oneEdgeOneInterrupt()
    {
        QFETCH(int, line);
        QFETCH(int, asked);
        if (line >= groups_ * LinesPerGroup)
            QSKIP("the card has fewer groups");
        if (asked == 0)
            asked = groups_;
        // Rising, then falling, each with a wait of its own that is pending before the line moves.
        for (bool high : {true, false}) {
            WaitThread wait(0, asked);
            AWAIT_PENDING(wait);
            QVERIFY(stimulus_->SetInput(line, high));
            const auto outcome = wait.Outcome();
            QVERIFY2(outcome, "the edge woke no wait");
            QCOMPARE(outcome->result, 1);
            // Starts as all Guard and clears three bytes per group asked, so comparing the whole
            // buffer also proves that nothing was written behind them.
            std::vector<std::uint8_t> expected(outcome->data.size(), Guard);
            std::fill_n(expected.begin(), 3 * asked, 0);
            if (high && line < 3 * 8 * asked)
                expected[std::size_t(line / 8)] = std::uint8_t(1u << (line % 8));
            QCOMPARE(Bytes(outcome->data.data(), outcome->data.size()), Bytes(expected.data(), expected.size()));
        }
        // Blocks only if the two edges left no further interrupt behind.
        WaitThread after(0, asked);
        AWAIT_PENDING(after);
        QCOMPARE(driver.AbortRequest(0), 1);
    }

    void abortEndsAPendingWait()
    {
        WaitThread wait(0, groups_);
        AWAIT_PENDING(wait);
        // 1 says that a pending wait was ended, 0 that there was none.
        QCOMPARE(driver.AbortRequest(0), 1);
        const auto outcome = wait.Outcome();
        QVERIFY2(outcome, "the abort did not wake the wait");
        QCOMPARE(outcome->result, 0);
        QCOMPARE(outcome->error, KELDAX_ERROR_ABORTED);
        // An aborted wait delivers no data.
        QCOMPARE(outcome->data[0], Guard);
        QCOMPARE(driver.AbortRequest(0), 0);  // already ended
    }

    void abortWithNothingPendingIsNotKept()
    {
        // If this abort were remembered, the wait below would return at once and AWAIT_PENDING
        // would fail.
        QCOMPARE(driver.AbortRequest(0), 0);
        WaitThread wait(0, groups_);
        AWAIT_PENDING(wait);
        QVERIFY(stimulus_->SetInput(0, true));
        const auto outcome = wait.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 1);
    }

    void secondWaitIsRefused()
    {
        WaitThread first(0, groups_);
        AWAIT_PENDING(first);
        {
            // Started while the first is known to be pending; it must come back by itself with the
            // error for that case.
            WaitThread second(0, groups_);
            const auto outcome = second.Outcome();
            QVERIFY2(outcome, "the second wait blocked");
            QCOMPARE(outcome->result, 0);
            QCOMPARE(outcome->error, KELDAX_ERROR_WAIT_PENDING);
            QCOMPARE(outcome->data[0], Guard);
        }
        // The refusal must not have ended the first wait, which still has to take the next edge.
        QVERIFY(!first.Finished());
        QVERIFY(stimulus_->SetInput(LinesPerGroup - 1, true));
        const auto outcome = first.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 1);
        // The last line of group 0 is C7, the top bit of the third byte.
        QCOMPARE(outcome->data[2], 0x80);
    }

    // The window reads registers and refreshes its view while its worker
    // waits: none of that may block, or end or feed the wait.
    void registersWhileAWaitIsPending()
    {
        {
            // Leaves line A1 high with its interrupt consumed, so the reads below have a known
            // value other than 0.
            WaitThread edge(0, groups_);
            AWAIT_PENDING(edge);
            QVERIFY(stimulus_->SetInput(1, true));
            QVERIFY(edge.Outcome());
        }
        WaitThread wait(0, groups_);
        AWAIT_PENDING(wait);
        QCOMPARE(driver.RelInPortB(0, COSGroupPort(0, 0)), 0x02);
        // A 32-bit read covers A, B, C and one byte more, which the mask leaves out.
        QCOMPARE(driver.RelInPortL(0, COSGroupPort(0, 0)) & 0xFFFFFF, 0x000002);
        // OutPortB takes an absolute port address, hence the base from QueryCardInfo; the Rel
        // functions take a card and an offset.
        driver.OutPortB(base_ + keldax::COSRefreshPort, 0);
        QVERIFY(!wait.Finished());
        QVERIFY(stimulus_->SetInput(8, true));
        const auto outcome = wait.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 1);
        QCOMPARE(Bytes(outcome->data.data(), 3), QByteArray("\x02\x01\x00", 3));
    }

    void badWaitArguments_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<bool>("data");
        for (int groups : {0, -1, 6, INT32_MIN})
            QTest::addRow("%d groups", groups) << groups << true;
        // The group count is valid here, so only the missing buffer can cause the refusal.
        QTest::newRow("no buffer") << 1 << false;
    }
    void badWaitArguments()
    {
        QFETCH(int, groups);
        QFETCH(bool, data);
        WaitThread wait(0, groups, data);
        const auto outcome = wait.Outcome();
        // Bad arguments must be refused at once; a wait that blocked on them would give no
        // outcome.
        QVERIFY2(outcome, "the wait blocked");
        QCOMPARE(outcome->result, 0);
        QVERIFY(waittest::IsDriverError(outcome->error));
        QCOMPARE(outcome->data[0], Guard);
    }

    // Last: the card stays away.
    void removedCardEndsTheWait()
    {
        WaitThread wait(0, groups_);
        AWAIT_PENDING(wait);
        // Taken away while the wait is blocked, so the wait has to notice by itself, with no abort
        // sent.
        QVERIFY(stimulus_->RemoveCard());
        auto outcome = wait.Outcome();
        QVERIFY2(outcome, "the card went and the wait did not end");
        QCOMPARE(outcome->result, 0);
        QVERIFY(waittest::IsDriverError(outcome->error));
        // Later calls fail, and at once.
        WaitThread later(0, groups_);
        outcome = later.Outcome();
        QVERIFY2(outcome, "a wait on the card gone blocked");
        QCOMPARE(outcome->result, 0);
        QVERIFY(waittest::IsDriverError(outcome->error));
        // A card that is gone reads as all ones, like a card number out of range.
        QCOMPARE(driver.RelInPortB(0, COSGroupPort(0, 0)), 0xFF);
        // These writes only have to return.
        driver.RelOutPortB(0, COSGroupControl(0), keldax::AllPortsOutput);
        driver.RelOutPortB(0, COSGroupPort(0, 0), 0x55);
        // The waits above have both ended, so there is nothing to abort.
        QCOMPARE(driver.AbortRequest(0), 0);
    }

private:
    // Made in initTestCase, after the driver is loaded, because MakeStimulus takes the driver.
    std::unique_ptr<contract::Stimulus> stimulus_;
    std::int32_t groups_ = 0;
    // Card 0's base as first reported; cardInfo checks that it stays the same.
    std::int32_t base_ = 0;
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(DriverContractTest)
#include "driver_contract_test.moc"
