// The simulated card bank behind libkeldax.so: driver functions, card model,
// bank descriptions and the control API, driven from real threads.
#include "driver/keldax.h"
#include "sim/keldax_sim.h"

#include <QDeadlineTimer>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Generous on purpose: only a broken simulator takes this long.
constexpr auto kDeadline = 20s;
constexpr int kDeadlineMs = 20000;
// Fill value for buffers handed to the driver. A byte that still holds 0xEE afterwards counts as
// not written, so test data must avoid this value.
constexpr std::uint8_t kGuard = 0xEE;

// What one wait returned, its errno and its buffer. The result starts at -1 because the driver
// answers 0 or 1. Five groups, the most the tests here get accepted, fill 5 x 3 = 15 bytes, so at
// least five guard bytes remain in the 20.
struct WaitOutcome {
    std::int32_t result = -1;
    int error = 0;
    std::array<std::uint8_t, 20> data{};
};

// One COSWaitForIRQ on its own thread. A wait still blocked when this goes
// is ended by replacing the bank, so a failing test cannot hang the run.
class WaitThread {
public:
    WaitThread(std::int32_t card, std::int32_t groups)
        : future_(promise_.get_future().share()), thread_([this, card, groups] {
              WaitOutcome outcome;
              outcome.data.fill(kGuard);
              // errno belongs to the thread, so it has to be cleared and read here, on the thread
              // that waits. Reading it from the test's thread would give an unrelated value.
              errno = 0;
              outcome.result = COSWaitForIRQ(card, groups, outcome.data.data());
              outcome.error = errno;
              promise_.set_value(outcome);
          })
    {
    }
    ~WaitThread()
    {
        // Replacing the bank drops every card setting the test made, so a WaitThread that may
        // still be blocked should go out of scope only when the rest of the test no longer needs
        // the bank. The join has to follow, because destroying a joinable std::thread terminates
        // the process.
        if (future_.wait_for(0s) != std::future_status::ready)
            KSimSetBank("");
        thread_.join();
    }
    bool Finished() const { return future_.wait_for(0s) == std::future_status::ready; }
    // The outcome, or nothing if the wait did not end within the deadline.
    std::optional<WaitOutcome> Outcome()
    {
        // A timeout gives nullopt and leaves the wait running; the destructor then ends it.
        if (future_.wait_for(kDeadline) != std::future_status::ready)
            return std::nullopt;
        return future_.get();
    }

private:
    // The order of these members matters: the thread starts in the constructor and uses the
    // promise, so promise and future must be built before it and destroyed after it.
    std::promise<WaitOutcome> promise_;
    // Shared, because get() on a plain future makes it invalid, and both a second Outcome() and
    // the destructor still ask it afterwards.
    std::shared_future<WaitOutcome> future_;
    std::thread thread_;
};

// True for a failure caused by bad arguments, a missing card or a replaced bank. The tests reserve
// 1 for a second wait on a busy card and 995 for an aborted wait, and 0 means that errno was never
// set.
bool IsDriverError(int error) { return error > 0 && error != 1 && error != 995; }

struct CardInfo {
    std::int32_t deviceId;
    std::int32_t base;
};

// Reads the bank back through the driver's own query, in card order. The fields start at -1, so an
// output the query did not write shows up as a mismatch.
std::vector<CardInfo> BankCards()
{
    std::vector<CardInfo> cards;
    for (std::int32_t i = 0; i < GetNumCards(); ++i) {
        CardInfo info{-1, -1};
        std::int32_t size = 0;
        QueryCardInfo(i, &info.deviceId, &info.base, &size, nullptr);
        cards.push_back(info);
    }
    return cards;
}

bool CosInterruptFlagged(std::int32_t card)
{
    // Bit 31 of register 0x40 flags a change-of-state interrupt; the low 24 bits of the same
    // register are the done bits of the pulse trains. Reading the flag does not clear it, writing
    // a 1 to it does.
    return (std::uint32_t(RelInPortL(card, 0x40)) & 0x80000000u) != 0;
}

// What a fresh process makes of KELDAX_SIM_BANK, asked in a forked child
// before this process touches the driver.
struct EnvironmentProbe {
    EnvironmentProbe(const char *v) : value(v) {}
    const char *value;  // nullptr: variable unset
    std::int32_t cards = -1;
    std::int32_t port61 = -1;
    std::int32_t firstDevice = -1;
    std::int32_t firstBase = -1;
    std::string errorOutput;
};

// Forks a child that sets the variable, makes its first driver calls and sends four numbers back
// through one pipe, while its stderr goes through the other. If a pipe, the fork or the child
// fails, the probe's fields stay at -1 and the comparison in bankFromEnvironment fails.
void Probe(EnvironmentProbe &probe)
{
    int results[2], errors[2];
    if (pipe(results) != 0 || pipe(errors) != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        // Redirect before the first driver call, or a complaint about the bank would go to the
        // test's own stderr.
        dup2(errors[1], STDERR_FILENO);
        close(results[0]);
        close(errors[0]);
        if (probe.value)
            setenv("KELDAX_SIM_BANK", probe.value, 1);
        else
            unsetenv("KELDAX_SIM_BANK");
        // The variable must be set by now, since these are the calls that read the bank. On a bank
        // without cards the query below overwrites the last two values with 0, so -1 there means
        // that the query wrote nothing.
        std::int32_t answer[4] = {GetNumCards(), InPortB(0x61), -1, -1};
        std::int32_t size = 0;
        QueryCardInfo(0, &answer[2], &answer[3], &size, nullptr);
        const bool ok = write(results[1], answer, sizeof answer) == sizeof answer;
        // _exit skips the exit handlers and stdio buffers inherited from the parent; a normal exit
        // could print the parent's buffered output a second time.
        _exit(ok ? 0 : 1);
    }
    // The parent must give up its copies of the write ends, otherwise the read loop on the error
    // pipe would never see end of file.
    close(results[1]);
    close(errors[1]);
    std::int32_t answer[4] = {-1, -1, -1, -1};
    // The answer is 16 bytes, small enough for a pipe to pass in one piece. A child that died
    // first yields a read of 0, and the -1 values stay.
    if (read(results[0], answer, sizeof answer) == sizeof answer) {
        probe.cards = answer[0];
        probe.port61 = answer[1];
        probe.firstDevice = answer[2];
        probe.firstBase = answer[3];
    }
    char buffer[512];
    // Runs until end of file, which comes when the child has exited and its stderr is closed.
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;)
        probe.errorOutput.append(buffer, std::size_t(n));
    close(results[0]);
    close(errors[0]);
    waitpid(child, nullptr, 0);
}

// Programs and starts one pulse train. Each train has its own register block at 0x100 * (bit + 1):
// train 0 uses 0x100, train 3 uses 0x400 and train 23 uses 0x1800. A train lasts count x (inactive
// + active) microseconds.
void StartTrain(std::int32_t card, int bit, std::int32_t count, std::int32_t inactive, std::int32_t active)
{
    const std::int32_t bank = 0x100 * (bit + 1);
    RelOutPortB(card, bank + 0x08, count);
    RelOutPort(card, bank + 0x20, inactive);
    RelOutPort(card, bank + 0x24, active);
    // The start bit goes last, once count and durations are in place. Register 0x50 then shows the
    // bit for as long as the train runs.
    RelOutPortL(card, 0x50, std::int32_t(1u << bit));
}

}  // namespace

// Each test slot drives the driver functions and checks the result through registers, wait
// outcomes or the control API. Waits that may block run on a WaitThread or another thread, never
// directly on the test's thread unless an interrupt is already latched or the call must be
// refused. Tests that abort or fail a blocked wait first poll KSimPendingWaits, because an abort
// that comes before the wait finds nothing to end.
class SimDriverTest : public QObject {
    Q_OBJECT

    std::vector<EnvironmentProbe> probes_{
        {nullptr},
        {""},
        {"cos3@0x100,nodriver"},
        {"none,nodriver"},
        {"cos7"},
        {"none,cos1"},
    };

private slots:
    void initTestCase()
    {
        // Must run before anything here calls the driver: the children
        // inherit this process's memory, and the bank is read only once.
        for (EnvironmentProbe &probe : probes_)
            Probe(probe);
    }
    void init()
    {
        // Qt Test runs this before every test function and every data row, so each starts with the
        // three default cards, all registers at 0 and no latched interrupt. It runs after
        // initTestCase, which keeps the forked probes ahead of the first driver call.
        QVERIFY(KSimSetBank(""));
        KSimRecordCalls(0);
    }
    // Also ends any wait still blocked on the old bank.
    void cleanup() { KSimSetBank(""); }

    void bankFromEnvironment()
    {
        struct Expected {
            std::int32_t cards, port61, firstDevice, firstBase;
            bool complains;
        };
        // Rows pair with probes_ by index, so both lists have to change together. Port 0x61 reads
        // 0xAA55 when the bank says nodriver. The bank without cards expects 0 for device and
        // base, as a query for a card out of range clears its outputs.
        const Expected expected[] = {
            {3, 0x0030, KSIM_DEVICE_COS2, 0x300, false},
            {3, 0x0030, KSIM_DEVICE_COS2, 0x300, false},
            {1, 0xAA55, KSIM_DEVICE_COS3, 0x100, false},
            {0, 0xAA55, 0, 0, false},
            {3, 0x0030, KSIM_DEVICE_COS2, 0x300, true},  // bad value: default bank
            {3, 0x0030, KSIM_DEVICE_COS2, 0x300, true},
        };
        QCOMPARE(probes_.size(), std::size(expected));
        for (std::size_t i = 0; i < probes_.size(); ++i) {
            const EnvironmentProbe &p = probes_[i];
            const Expected &e = expected[i];
            const QByteArray what = QByteArray("KELDAX_SIM_BANK=") + (p.value ? p.value : "(unset)");
            QVERIFY2(p.cards == e.cards, what);
            QVERIFY2(p.port61 == e.port61, what);
            QVERIFY2(p.firstDevice == e.firstDevice, what);
            QVERIFY2(p.firstBase == e.firstBase, what);
            if (e.complains) {
                QVERIFY2(p.errorOutput.find("KELDAX_SIM_BANK") != std::string::npos, what);
                QVERIFY2(p.errorOutput.find(p.value) != std::string::npos, what);
                // The first newline must also be the last character. For an empty text both sides
                // would be npos and match, but the two checks above have already ruled that out.
                QVERIFY2(p.errorOutput.find('\n') == p.errorOutput.size() - 1, what);  // one line
            } else {
                QVERIFY2(p.errorOutput.empty(), what + " printed: " + p.errorOutput.c_str());
            }
        }
    }

    void defaultBank()
    {
        QCOMPARE(GetNumCards(), 3);
        struct Row {
            const char *name;
            std::int32_t deviceId, base;
        };
        const Row rows[] = {{"KX-DIO48S", KSIM_DEVICE_COS2, 0x300},
                            {"KX-DIO24S", KSIM_DEVICE_COS1, 0x2A0},
                            {"KX-DIO96", KSIM_DEVICE_PLAIN, 0x020}};
        for (std::int32_t card = 0; card < 3; ++card) {
            std::int32_t deviceId = 0, base = 0, size = 256;
            char name[256];
            QCOMPARE(QueryCardInfo(card, &deviceId, &base, &size, name), 1);
            QCOMPARE(QByteArray(name), QByteArray(rows[card].name));
            // The reported size counts the terminating NUL: "KX-DIO48S" has 9 characters and
            // reports 10.
            QCOMPARE(size, std::int32_t(std::strlen(rows[card].name) + 1));
            QCOMPARE(deviceId, rows[card].deviceId);
            QCOMPARE(base, rows[card].base);
        }
        QCOMPARE(InPortB(0x61), 0x0030);
    }

    void bankDescriptions_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QList<int>>("cards");  // device, base, device, base, ...
        QTest::addColumn<bool>("legacyDriver");
        using L = QList<int>;
        QTest::newRow("one card, first free base") << QByteArray("cos1") << L{0x0E50, 0x300} << true;
        // Bases are hexadecimal with or without a 0x prefix, in either case. Cards without one get
        // 0x300 first and then 0x340, whatever the given bases in between. The part after the
        // colon is an interrupt rate; this test only checks that it is accepted.
        QTest::newRow("bases given or chosen around them")
            << QByteArray("plain,cos2@2a0,cos5:storm,cos4@0X1000:250")
            << L{0x0C10, 0x300, 0x0E60, 0x2A0, 0x0E90, 0x340, 0x0E80, 0x1000} << true;
        QTest::newRow("chosen base skips a given one") << QByteArray("cos1@300,cos3") << L{0x0E50, 0x300, 0x0E70, 0x340}
                                                       << true;
        QTest::newRow("spaces and case") << QByteArray(" COS3 , NoDriver ") << L{0x0E70, 0x300} << false;
        // A description that names no card keeps the default three, so an empty bank has to be
        // asked for with "none".
        QTest::newRow("nodriver alone keeps the default cards")
            << QByteArray("nodriver") << L{0x0E60, 0x300, 0x0E50, 0x2A0, 0x0C10, 0x020} << false;
        QTest::newRow("no cards") << QByteArray("none") << L{} << true;
        QTest::newRow("no cards, no driver") << QByteArray("nodriver,none") << L{} << false;
        // Base 0 is a valid address here and must not be taken for "no base given", which would
        // yield 0x300.
        QTest::newRow("rate 0 is off") << QByteArray("cos2@0:0") << L{0x0E60, 0x000} << true;
    }
    void bankDescriptions()
    {
        QFETCH(QByteArray, description);
        QFETCH(QList<int>, cards);
        QFETCH(bool, legacyDriver);
        QVERIFY(KSimSetBank(description.constData()));
        const std::vector<CardInfo> bank = BankCards();
        // The expected list is flat, two numbers a card: card i has its device at 2 * i and its
        // base at 2 * i + 1.
        QCOMPARE(int(bank.size()), cards.size() / 2);
        for (std::size_t i = 0; i < bank.size(); ++i) {
            QCOMPARE(bank[i].deviceId, cards[qsizetype(2 * i)]);
            QCOMPARE(bank[i].base, cards[qsizetype(2 * i + 1)]);
        }
        // Compares two truth values: 0xAA55 has to appear exactly when the description says
        // nodriver.
        QCOMPARE(InPortB(0x61) == 0xAA55, !legacyDriver);
    }

    void badBankDescriptionsLeaveTheBank()
    {
        // One cos1 and 32 plain cards make 33, more than a bank takes.
        std::string tooMany = "cos1";
        for (int i = 0; i < 32; ++i)
            tooMany += ",plain";
        // The entries cover unknown types, a missing or unreadable base, a base above 16 bits, bad
        // rates, a rate placed before the base, a rate on a plain card, "none" next to a card,
        // empty items and a missing comma.
        const std::string bad[] = {"cos6", "cos", "plain2", "cos1@", "cos1@xyz", "cos1@10000", "cos1@0x",
                                   "cos1:", "cos1:fast", "cos1:-3", "cos1:1000001", "cos1:5@300", "plain:10",
                                   "none,cos1", "cos1,,cos2", "cos1,", ",", "cos1 cos2", tooMany};
        // This bank differs from the default in card count, device, base and driver, so a refused
        // description that fell back to the default bank would be noticed, not just one that was
        // half applied.
        QVERIFY(KSimSetBank("cos4@0x500,nodriver"));
        for (const std::string &description : bad) {
            QVERIFY2(!KSimSetBank(description.c_str()), description.c_str());
            const std::vector<CardInfo> bank = BankCards();
            QCOMPARE(bank.size(), std::size_t(1));
            QCOMPARE(bank[0].deviceId, KSIM_DEVICE_COS4);
            QCOMPARE(bank[0].base, 0x500);
            QCOMPARE(InPortB(0x61), 0xAA55);
        }
    }

    void queryCardInfoNameSizes_data()
    {
        QTest::addColumn<QByteArray>("name");  // empty: the card's own "KX-DIO48S"
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("forcedSize");  // -1: not forced
        QTest::addColumn<int>("reportedSize");
        QTest::addColumn<QByteArray>("written");  // what the buffer holds, NUL excluded; null: untouched
        const QByteArray longName(300, 'N');
        QTest::newRow("short name") << QByteArray() << 256 << -1 << 10 << QByteArray("KX-DIO48S");
        // A name that is too long is cut to 255 characters plus NUL, and the size reported is the
        // 256 bytes written, not the 301 the full name needs.
        QTest::newRow("long name cut") << longName << 256 << -1 << 256 << QByteArray(255, 'N');
        QTest::newRow("name just fits") << QByteArray(255, 'F') << 256 << -1 << 256 << QByteArray(255, 'F');
        QTest::newRow("small capacity") << QByteArray() << 4 << -1 << 4 << QByteArray("KX-");
        // An empty but non-null array means that the NUL alone was written. The null arrays in the
        // next two rows mean that the buffer was not touched at all; there the size reported is
        // the 10 bytes needed.
        QTest::newRow("capacity 1") << QByteArray() << 1 << -1 << 1 << QByteArray("");
        QTest::newRow("capacity 0") << QByteArray() << 0 << -1 << 10 << QByteArray();
        QTest::newRow("negative capacity") << QByteArray() << -5 << -1 << 10 << QByteArray();
        // A forced size changes only the number reported. The name is still written in full.
        for (int forced : {0, 1, 256, 5000, -7})
            QTest::addRow("forced size %d", forced) << QByteArray() << 256 << forced << forced
                                                    << QByteArray("KX-DIO48S");
        // The real capacity still limits the writing when the reported size is forced: 7
        // characters and a NUL go into 8 bytes while the size says 5000.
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
        // The middle 0 keeps the query succeeding; only the size is forced, and -1 leaves even
        // that alone.
        KSimSetQueryFault(0, 0, forcedSize);
        // 600 bytes exceed every capacity in the table and the 301 bytes of the longest name, so
        // an overrun lands inside the buffer, where the guard bytes reveal it.
        std::vector<char> buffer(600, char(kGuard));
        std::int32_t deviceId = 0, base = 0, size = capacity;
        QCOMPARE(QueryCardInfo(0, &deviceId, &base, &size, buffer.data()), 1);
        QCOMPARE(size, reportedSize);
        QCOMPARE(deviceId, KSIM_DEVICE_COS2);
        QCOMPARE(base, 0x300);
        // First byte that must still hold the guard. For a written "KX-" that is 4, just after its
        // NUL; for a null array it is 0, so the whole buffer is checked.
        std::size_t untouchedFrom = 0;
        if (!written.isNull()) {
            QCOMPARE(QByteArray(buffer.data()), written);
            untouchedFrom = std::size_t(written.size() + 1);
        }
        for (std::size_t i = untouchedFrom; i < buffer.size(); ++i)
            QVERIFY2(buffer[i] == char(kGuard), qPrintable(QString("byte %1 written").arg(i)));
    }

    void queryCardInfoFaultsAndNullPointers()
    {
        // The 1 makes queries for card 1 return 0 until it is set back; -1 leaves the size
        // unforced.
        KSimSetQueryFault(1, 1, -1);
        std::int32_t deviceId = 0, base = 0, size = 256;
        char name[256] = {};
        QCOMPARE(QueryCardInfo(1, &deviceId, &base, &size, name), 0);
        QCOMPARE(deviceId, KSIM_DEVICE_COS1);  // outs still written
        QCOMPARE(base, 0x2A0);
        QCOMPARE(QByteArray(name), QByteArray("KX-DIO24S"));
        KSimSetQueryFault(1, 0, -1);
        QCOMPARE(QueryCardInfo(1, &deviceId, &base, &size, name), 1);

        size = 256;
        // Each output may be null on its own. With no name buffer the call still succeeds and
        // reports the size needed, whatever capacity came in.
        QCOMPARE(QueryCardInfo(2, nullptr, nullptr, &size, nullptr), 1);
        QCOMPARE(size, 9);  // needed size of "KX-DIO96"
        QCOMPARE(QueryCardInfo(2, nullptr, nullptr, nullptr, name), 1);
    }

    void outOfRangeCards()
    {
        // -1 and 3 lie directly beside the valid cards 0 to 2; the extremes catch an index
        // calculation that overflows.
        for (std::int32_t card : {-1, 3, 1000, INT32_MAX, INT32_MIN}) {
            const QByteArray what = QByteArray::number(card);
            // The outputs start out non-zero, so the zeros checked below prove that the failed
            // query cleared them.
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
            std::memset(data, kGuard, sizeof data);
            errno = 0;
            // One group is a valid request, so the error can only come from the card number. The
            // wait has to fail at once, as it runs on the test's own thread.
            QVERIFY2(COSWaitForIRQ(card, 1, data) == 0, what);
            QVERIFY2(IsDriverError(errno), what);
            QVERIFY2(data[0] == kGuard, what);
            QVERIFY2(AbortRequest(card) == 0, what);
            const std::uint8_t bytes[3] = {1, 2, 3};
            // The control API has to ignore such a card too; the two counters then read 0 for it.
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

    void registerWidthsAreLittleEndian()
    {
        RelOutPortL(2, 0x100, 0x11223344);
        QCOMPARE(RelInPortB(2, 0x100), 0x44);
        QCOMPARE(RelInPortB(2, 0x103), 0x11);
        QCOMPARE(RelInPort(2, 0x100), 0x3344);
        QCOMPARE(RelInPort(2, 0x102), 0x1122);
        QCOMPARE(RelInPortL(2, 0x100), 0x11223344);
        // An unaligned read takes the bytes at 0x101 to 0x104, which hold 33, 22, 11 and the
        // untouched 00, so the value is 0x00112233.
        QCOMPARE(RelInPortL(2, 0x101), 0x00112233);

        RelOutPort(2, 0x201, 0x12345);  // extra bits dropped, unaligned is fine
        RelOutPortB(2, 0x200, 0x1AB);
        // The 16-bit write kept 0x2345, putting 45 at 0x201 and 23 at 0x202; the byte write then
        // put AB at 0x200.
        QCOMPARE(RelInPortL(2, 0x200), 0x002345AB);

        // The register file ends at 0x2000: bytes past it read all ones.
        RelOutPortL(2, 0x1FFE, std::int32_t(0xAABBCCDD));
        QCOMPARE(RelInPort(2, 0x1FFE), 0xCCDD);
        // Only DD and CC fit, at 0x1FFE and 0x1FFF. The two upper bytes of the write were dropped,
        // and reading them gives FF FF.
        QCOMPARE(std::uint32_t(RelInPortL(2, 0x1FFE)), 0xFFFFCCDDu);
        QCOMPARE(RelInPortB(2, 0x2000), 0xFF);
        QCOMPARE(RelInPortB(2, -1), 0xFF);
        // Bounds are checked for each byte: offsets -2 and -1 read as FF, while offsets 0 and 1
        // are real registers holding 0.
        QCOMPARE(std::uint32_t(RelInPortL(2, -2)), 0x0000FFFFu);
        QCOMPARE(std::uint32_t(RelInPortL(2, INT32_MAX)), 0xFFFFFFFFu);
        // No result to check here: the writes at both ends of the integer range must just be
        // dropped without the offset wrapping round into the register file.
        RelOutPortL(2, INT32_MAX - 1, -1);
        RelOutPortL(2, INT32_MIN, -1);
    }

    void absolutePorts()
    {
        // Card 0 has base 0x300, so absolute port 0x310 and its relative register 0x10 are the
        // same byte.
        OutPortB(0x300 + 0x10, 0x5A);
        QCOMPARE(RelInPortB(0, 0x10), 0x5A);
        RelOutPortB(1, 0x3F, 0x77);
        QCOMPARE(InPortB(0x2A0 + 0x3F), 0x77);
        // Card 1 answers up to port 0x2DF, its register 0x3F. The next port, 0x2E0, belongs to no
        // card and reads all ones.
        QCOMPARE(InPortB(0x2A0 + 0x40), 0xFF);  // past the card's ports
        RelOutPortB(2, 0x00, 0x42);
        QCOMPARE(InPortB(0x020), 0x42);
        QCOMPARE(InPortB(0x1000), 0xFF);
        OutPortB(0x1000, 0x12);  // ignored
        QCOMPARE(InPortB(0x1000), 0xFF);
        QCOMPARE(InPortB(0x61), 0x0030);
    }

    void writesThatRaiseInterrupts_data()
    {
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("port");  // absolute when `absolute`
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<bool>("raises");
        // A group has three data ports followed by a control port: 0 to 2 and 3 for group 0, 4 to
        // 6 and 7 for group 1. On a COS card, only a write that changes a data port of an existing
        // group raises an interrupt.
        QTest::newRow("data port changes") << 0 << 0x00 << 0x05 << false << true;
        QTest::newRow("data port of group 1") << 0 << 0x06 << 0x80 << false << true;
        // A fresh card holds 0 everywhere, so writing 0 changes nothing.
        QTest::newRow("data port keeps its value") << 0 << 0x01 << 0x00 << false << false;
        QTest::newRow("control register") << 0 << 0x03 << 0x80 << false << false;
        QTest::newRow("group the card lacks") << 1 << 0x04 << 0x01 << false << false;
        QTest::newRow("plain card") << 2 << 0x00 << 0x01 << false << false;
        // 0x2A0 is the base of card 1, so this reaches its data port 2 and must act like the
        // relative write.
        QTest::newRow("data port by absolute port") << 1 << 0x2A0 + 0x02 << 0x33 << true << true;
        QTest::newRow("view refresh write at base+0B") << 0 << 0x300 + 0x0B << 0x00 << true << false;
    }
    void writesThatRaiseInterrupts()
    {
        QFETCH(int, card);
        QFETCH(int, port);
        QFETCH(int, value);
        QFETCH(bool, absolute);
        QFETCH(bool, raises);
        QVERIFY(!CosInterruptFlagged(card));
        if (absolute)
            OutPortB(port, value);
        else
            RelOutPortB(card, port, value);
        QCOMPARE(CosInterruptFlagged(card), raises);
        // This clears the status flag only. The latched interrupt is separate and survives, which
        // is why the wait below still succeeds.
        RelOutPortL(card, 0x40, std::int32_t(0x80000000u));  // write 1 to clear
        QVERIFY(!CosInterruptFlagged(card));
        if (raises) {  // and the interrupt waits for the next wait
            WaitThread wait(card, 1);
            const auto outcome = wait.Outcome();
            QVERIFY(outcome);
            QCOMPARE(outcome->result, 1);
        }
    }

    void resetClearsTheCard()
    {
        RelOutPortL(0, 0x10, 0x12345678);
        RelOutPortB(0, 0x00, 0x01);  // latches an interrupt
        StartTrain(0, 3, 0xFF, 0xFFFF, 0xFFFF);
        QCOMPARE(RelInPortL(0, 0x50), 0x08);
        // Writing 1 to register 0xFC resets the card.
        RelOutPortB(0, 0xFC, 0x01);
        for (std::int32_t offset : {0x00, 0x10, 0x40, 0x50, 0xFC, 0x400})
            QCOMPARE(RelInPortL(0, offset), 0);
        WaitThread wait(0, 2);  // the latched interrupt went with the reset
        // A pending wait proves that nothing was left to take: had the interrupt survived the
        // reset, the wait would have returned 1 at once and never shown up as blocked.
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, kDeadlineMs);
        QCOMPARE(AbortRequest(0), 1);
        const auto outcome = wait.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 0);
    }

    void pulseTrainRunsUntilReset()
    {
        // 255 x (65535 + 65535) us: half a minute, so it surely still runs.
        StartTrain(0, 23, 0xFF, 0xFFFF, 0xFFFF);
        QCOMPARE(RelInPortL(0, 0x50), 0x00800000);
        // Bit 23 sits in the third byte of the register as its top bit, so a byte read at 0x52
        // gives 0x80 and the low word is 0.
        QCOMPARE(RelInPortB(0, 0x52), 0x80);
        QCOMPARE(RelInPort(0, 0x50), 0x0000);
        QCOMPARE(RelInPortL(0, 0x40) & 0x00FFFFFF, 0);  // not done
        RelOutPortB(0, 0xFC, 0x01);
        QCOMPARE(RelInPortL(0, 0x50), 0);
    }

    void pulseTrainEndsByItself()
    {
        // The register sequence of the window's START: ~0.21 s.
        StartTrain(1, 0, 0x45, 0x0800, 0x0400);
        // 0x45 is 69 pulses of 2048 + 1024 = 3072 us each, 211,968 us in all. The loop polls, as
        // the test waits for the running bit to drop by itself.
        QDeadlineTimer deadline(kDeadlineMs);
        while (RelInPortL(1, 0x50) != 0 && !deadline.hasExpired())
            std::this_thread::sleep_for(1ms);
        // Tells a train that ended from a loop that ran into the deadline.
        QCOMPARE(RelInPortL(1, 0x50), 0);
        QCOMPARE(RelInPortL(1, 0x40) & 0xFF, 0x01);  // its done bit
        // The register reads 0 afterwards, so the train left no interrupt flag behind on the card.
        RelOutPortL(1, 0x40, 0x01);
        QCOMPARE(RelInPortL(1, 0x40), 0);
    }

    void emptyPulseTrainEndsAtOnce()
    {
        // A count of 0 and, below, durations of 0 both give a train of no length. Each must still
        // set its done bit: bits 5 and 6 together make the 0x60.
        StartTrain(0, 5, 0, 0xFFFF, 0xFFFF);
        QCOMPARE(RelInPortL(0, 0x50), 0);
        StartTrain(0, 6, 0xFF, 0, 0);
        QCOMPARE(RelInPortL(0, 0x50), 0);
        QCOMPARE(RelInPortL(0, 0x40), 0x60);
        RelOutPortB(0, 0x29, 0xFF);  // clears all status
        QCOMPARE(RelInPortL(0, 0x40), 0);
    }

    void autoOutStart_data()
    {
        QTest::addColumn<int>("autoOut");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("starts");
        QTest::newRow("auto-out on") << 0x01 << 0xFF << true;
        QTest::newRow("auto-out off") << 0x00 << 0xFF << false;
        // With a count of 0 the running bit must stay clear even though auto-out is on.
        QTest::newRow("no pulse count") << 0x01 << 0x00 << false;
    }
    void autoOutStart()
    {
        QFETCH(int, autoOut);
        QFETCH(int, count);
        QFETCH(bool, starts);
        // Register 0x2D switches auto-out. The writes that follow fill the block of train 23 at
        // 0x1800 without ever touching the start register, so a running bit can only come from
        // auto-out.
        RelOutPortB(0, 0x2D, autoOut);
        RelOutPortB(0, 0x1800 + 0x08, count);
        RelOutPort(0, 0x1800 + 0x20, 0xFFFF);
        QCOMPARE(RelInPortL(0, 0x50), 0);  // the inactive duration alone starts nothing
        RelOutPort(0, 0x1800 + 0x24, 0xFFFF);
        // The write of the active duration is the trigger, so it has to come after the count and
        // the inactive duration.
        QCOMPARE(RelInPortL(0, 0x50), starts ? 0x00800000 : 0);
    }

    void abortEndsAWait()
    {
        WaitThread wait(0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, kDeadlineMs);
        // The first abort finds the blocked wait and returns 1. The second returns 0 even if the
        // waiting thread has not yet got as far as returning.
        QCOMPARE(AbortRequest(0), 1);
        QCOMPARE(AbortRequest(0), 0);  // already ended
        const auto outcome = wait.Outcome();
        QVERIFY2(outcome, "abort did not wake the wait");
        QCOMPARE(outcome->result, 0);
        QCOMPARE(outcome->error, 995);
        QCOMPARE(outcome->data[0], kGuard);
        QCOMPARE(KSimPendingWaits(0), 0);
    }

    void abortWithNothingPending()
    {
        for (std::int32_t card = 0; card < 3; ++card)
            QCOMPARE(AbortRequest(card), 0);
        // Nothing was kept for later: the next wait takes an interrupt.
        const std::uint8_t bytes[3] = {9, 8, 7};
        // Had the aborts above been remembered, the next wait would end with 0 instead of taking
        // this interrupt.
        KSimInjectIRQ(1, bytes, 3);
        WaitThread wait(1, 1);
        const auto outcome = wait.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 1);
    }

    void secondWaitOnACard()
    {
        WaitThread first(0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, kDeadlineMs);
        {
            // One card holds one wait. The second is refused at once with error 1 rather than
            // queued, and has finished when the scope ends, so its destructor leaves the bank and
            // the first wait alone.
            WaitThread second(0, 2);
            const auto outcome = second.Outcome();
            QVERIFY(outcome);
            QCOMPARE(outcome->result, 0);
            QCOMPARE(outcome->error, 1);
            QCOMPARE(outcome->data[0], kGuard);
        }
        QVERIFY(!first.Finished());
        const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
        KSimInjectIRQ(0, bytes, 6);
        const auto outcome = first.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 1);
        // Seven bytes are compared for six of data: the seventh must still be the guard.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(outcome->data.data()), 7),
                 QByteArray("\x01\x02\x03\x04\x05\x06\xEE"));
        // The refused wait does not count as a delivery.
        QCOMPARE(KSimIRQsDelivered(0), 1);
    }

    void interruptsLatchUntilTheNextWait()
    {
        const std::uint8_t older[3] = {1, 1, 1}, newer[3] = {2, 2, 2};
        KSimInjectIRQ(1, older, 3);
        KSimInjectIRQ(1, newer, 3);
        {
            WaitThread wait(1, 1);
            const auto outcome = wait.Outcome();
            QVERIFY(outcome);
            QCOMPARE(outcome->result, 1);
            // The latch holds only the fact that something happened. The bytes are read when the
            // wait is served, so the newer 2 arrives and the older 1 is gone.
            QCOMPARE(outcome->data[0], 2);  // data at delivery time
        }
        // Both raised before one wait: one interrupt, so the next wait blocks.
        WaitThread wait(1, 1);
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(1), 1, kDeadlineMs);
        QCOMPARE(AbortRequest(1), 1);
        QVERIFY(wait.Outcome());
        // The aborted wait adds nothing to the count.
        QCOMPARE(KSimIRQsDelivered(1), 1);
    }

    void cosDataOfGroups_data()
    {
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("groups");
        QTest::addColumn<QByteArray>("expected");  // then guard bytes
        // The explicit lengths are needed because some rows contain zero bytes, where a length
        // taken from the string would stop.
        QTest::newRow("1 group") << 1 << 1 << QByteArray("\x11\x12\x13", 3);
        QTest::newRow("2 groups") << 0 << 2 << QByteArray("\x11\x12\x13\x21\x22\x23", 6);
        QTest::newRow("2-group card asked for 1") << 0 << 1 << QByteArray("\x11\x12\x13", 3);
        // Three groups always fill 9 bytes: the card's own group gives three, and the two groups
        // it lacks are zeros.
        QTest::newRow("1-group card asked for 3") << 1 << 3 << QByteArray("\x11\x12\x13\0\0\0\0\0\0", 9);
        QTest::newRow("plain card") << 2 << 1 << QByteArray("\0\0\0", 3);
    }
    void cosDataOfGroups()
    {
        QFETCH(int, card);
        QFETCH(int, groups);
        QFETCH(QByteArray, expected);
        // Outputs read back as inputs: writing the data ports sets the COS data.
        for (int g = 0; g < 2; ++g)
            for (int i = 0; i < 3; ++i)
                RelOutPortB(card, 4 * g + i, 0x11 + 0x10 * g + i);
        // The port writes above also latched an interrupt, so on a COS card this wait is served at
        // once. Port 4 * g + i steps over the control port: group 1 puts 0x21, 0x22 and 0x23 on
        // ports 4 to 6.
        WaitThread wait(card, groups);
        if (card == 2) {  // plain cards never interrupt: only an abort ends the wait
            QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(2), 1, kDeadlineMs);
            KSimInjectIRQ(2, nullptr, 0);
            QVERIFY(!wait.Finished());
            QCOMPARE(AbortRequest(2), 1);
            const auto outcome = wait.Outcome();
            QVERIFY(outcome);
            QCOMPARE(outcome->result, 0);
            QCOMPARE(outcome->error, 995);
            return;
        }
        const auto outcome = wait.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 1);
        const auto *bytes = reinterpret_cast<const char *>(outcome->data.data());
        QCOMPARE(QByteArray(bytes, expected.size()), expected);
        // The driver may write three bytes for each group asked for and nothing beyond them.
        for (std::size_t i = std::size_t(expected.size()); i < outcome->data.size(); ++i)
            QCOMPARE(outcome->data[i], kGuard);
    }

    void badWaitArguments()
    {
        const std::uint8_t bytes[3] = {1, 2, 3};
        // Valid counts run from 1 to 5, so 0 and 6 are the nearest wrong ones.
        for (std::int32_t groups : {0, -1, 6, INT32_MIN}) {
            // The latched interrupt keeps the test from hanging: if the bad count were accepted,
            // the call below would return 1 instead of blocking this thread.
            KSimInjectIRQ(0, bytes, 3);
            std::uint8_t data[32];
            std::memset(data, kGuard, sizeof data);
            errno = 0;
            QCOMPARE(COSWaitForIRQ(0, groups, data), 0);
            QVERIFY(IsDriverError(errno));
            QCOMPARE(data[0], kGuard);
        }
        errno = 0;
        QCOMPARE(COSWaitForIRQ(0, 1, nullptr), 0);
        QVERIFY(IsDriverError(errno));
    }

    void failNextWait()
    {
        WaitThread pending(0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, kDeadlineMs);
        // With a wait already blocked, the failure hits that one straight away.
        KSimFailNextWait(0, 5);
        auto outcome = pending.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 0);
        QCOMPARE(outcome->error, 5);

        // With no wait pending, the failure is kept for the next one. It goes ahead of the
        // interrupt injected below without using it up.
        KSimFailNextWait(1, 1234);
        const std::uint8_t bytes[3] = {1, 2, 3};
        KSimInjectIRQ(1, bytes, 3);
        {
            WaitThread next(1, 1);
            outcome = next.Outcome();
            QVERIFY(outcome);
            QCOMPARE(outcome->result, 0);
            QCOMPARE(outcome->error, 1234);
        }
        WaitThread after(1, 1);  // only once; the interrupt is still there
        outcome = after.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 1);
    }

    void newBankEndsPendingWaits()
    {
        // A plain card never interrupts, but a wait on it blocks like any other and must be
        // released too. Card 2 does not even exist in the bank set next.
        WaitThread cos(0, 2), plain(2, 1);
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0) + KSimPendingWaits(2), 2, kDeadlineMs);
        QVERIFY(KSimSetBank("cos1"));
        for (WaitThread *wait : {&cos, &plain}) {
            const auto outcome = wait->Outcome();
            QVERIFY(outcome);
            QCOMPARE(outcome->result, 0);
            // The error must not be 995, so that a caller can tell a lost bank from its own abort.
            QVERIFY(IsDriverError(outcome->error));
        }
        QCOMPARE(GetNumCards(), 1);
    }

    void stormAnswersEveryWaitWithNewData()
    {
        KSimSetAutoIRQ(0, KSIM_STORM);
        auto storm = std::async(std::launch::async, [] {
            std::array<std::uint8_t, 6> previous{}, data{};
            for (int i = 0; i < 2000; ++i) {
                // Returns the number of good rounds before the first failure or repeated data, so
                // 2000 means that all passed. The first round is compared with zeros.
                if (COSWaitForIRQ(0, 2, data.data()) != 1 || data == previous)
                    return i;
                previous = data;
            }
            return 2000;
        });
        // A future from std::async waits for its thread in its destructor, so leaving the test
        // with a blocked wait would hang here.
        if (storm.wait_for(kDeadline) != std::future_status::ready) {
            KSimSetBank("");  // frees the blocked wait before failing
            QFAIL("a wait blocked in storm mode");
        }
        QCOMPARE(storm.get(), 2000);
        QCOMPARE(KSimIRQsDelivered(0), 2000);
        KSimSetAutoIRQ(0, 0);
        WaitThread calm(0, 2);  // storm off: waits block again
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, kDeadlineMs);
        QCOMPARE(AbortRequest(0), 1);
        QVERIFY(calm.Outcome());
    }

    void periodicInputChanges_data()
    {
        QTest::addColumn<QByteArray>("bank");  // empty: default bank with KSimSetAutoIRQ(1, 200)
        QTest::addColumn<int>("card");
        QTest::newRow("control API") << QByteArray() << 1;
        QTest::newRow("bank description") << QByteArray("plain,cos3:200") << 1;
    }
    void periodicInputChanges()
    {
        QFETCH(QByteArray, bank);
        QFETCH(int, card);
        if (bank.isEmpty())
            KSimSetAutoIRQ(card, 200);
        else
            QVERIFY(KSimSetBank(bank.constData()));
        std::array<std::uint8_t, 20> previous{};
        for (int i = 0; i < 3; ++i) {
            // Five groups cover every COS card's inputs. The guard bytes behind the 15 data bytes
            // are the same in each outcome, so from the second round on a difference must come
            // from the inputs.
            WaitThread wait(card, 5);
            const auto outcome = wait.Outcome();
            QVERIFY2(outcome, "no generated interrupt arrived");
            QCOMPARE(outcome->result, 1);
            QVERIFY(outcome->data != previous);
            previous = outcome->data;
        }
        KSimSetAutoIRQ(card, 0);
    }

    void manyThreadsAtOnce()
    {
        // Card 0 gets its interrupts from the generator, card 1 from the injecting thread below.
        // Threads 0 and 1 wait on the cards of the same number, thread 2 injects and thread 3
        // makes register traffic.
        KSimSetAutoIRQ(0, 1000);
        std::atomic<bool> stop{false};
        std::atomic<int> received{0};
        std::vector<std::thread> threads;
        for (std::int32_t card : {0, 1}) {
            threads.emplace_back([card, &received] {
                std::uint8_t data[6];
                // Only a wait that fails ends this loop, which is what the aborts at the end of
                // the test rely on.
                while (COSWaitForIRQ(card, 2, data) == 1)
                    ++received;
            });
        }
        threads.emplace_back([&stop] {
            const std::uint8_t bytes[3] = {1, 2, 3};
            for (int i = 0; !stop; ++i) {
                KSimInjectIRQ(1, bytes, i % 3 + 1);
                RelOutPortB(1, 0, i);
            }
        });
        threads.emplace_back([&stop] {
            for (int i = 0; !stop; ++i) {
                RelOutPortL(2, 0x100 + 4 * (i % 16), i);
                RelInPortL(0, 0x50);
                StartTrain(0, i % 24, 1, 1, 1);
                InPortB(0x300 + i % 0x40);
                // Switches recording on and off while the other threads are making calls, so the
                // record itself is under load as well.
                KSimRecordCalls(i % 2);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(received > 100, kDeadlineMs);
        // Stop the sources of interrupts before ending the waiters. While interrupts still arrive,
        // a waiter is seldom blocked and an abort can keep missing it.
        stop = true;
        threads[3].join();
        threads[2].join();
        KSimSetAutoIRQ(0, 0);
        // End both waiters; an abort between two waits finds nothing, so retry.
        for (std::int32_t card : {0, 1}) {
            QDeadlineTimer deadline(kDeadlineMs);
            // Leaves the loop only when a wait was pending and the abort really ended it. That
            // wait returns 0, so its thread finishes and can be joined.
            while (!deadline.hasExpired() && (KSimPendingWaits(card) == 0 || AbortRequest(card) == 0))
                std::this_thread::sleep_for(1ms);
        }
        threads[1].join();
        threads[0].join();
    }

    void callRecord()
    {
        KSimRecordCalls(1);
        KSimClearCalls();
        const std::uint8_t bytes[3] = {1, 2, 3};
        KSimInjectIRQ(1, bytes, 3);  // control calls are not recorded
        std::int32_t deviceId, base, size = 256;
        char name[256];
        std::uint8_t data[3];
        GetNumCards();
        QueryCardInfo(1, &deviceId, &base, &size, name);
        InPortB(0x61);
        OutPortB(0x30B, 0);
        RelOutPortB(0, 0xFC, 1);
        RelOutPort(0, 0x120, 0x800);
        RelOutPortL(0, 0x40, -1);
        RelInPortB(0, 0x120);
        RelInPort(0, 0x120);
        RelInPortL(5, 0x50);
        // Served at once by the interrupt injected above, so it can run on the test's own thread.
        COSWaitForIRQ(1, 1, data);
        AbortRequest(1);
        struct Row {
            const char *function;
            std::int32_t args[3];
            std::int32_t result;
        };
        // One row for each call above, in the same order. Arguments a function lacks are recorded
        // as 0, pointers are left out, and writes have the result 1. The read from the absent card
        // 5 gives all ones, which is -1 as a signed number.
        const Row expected[] = {
            {"GetNumCards", {0, 0, 0}, 3},
            {"QueryCardInfo", {1, 0, 0}, 1},
            {"InPortB", {0x61, 0, 0}, 0x30},
            {"OutPortB", {0x30B, 0, 0}, 1},
            {"RelOutPortB", {0, 0xFC, 1}, 1},
            {"RelOutPort", {0, 0x120, 0x800}, 1},
            {"RelOutPortL", {0, 0x40, -1}, 1},
            {"RelInPortB", {0, 0x120}, 0x00},
            {"RelInPort", {0, 0x120}, 0x800},
            {"RelInPortL", {5, 0x50}, -1},
            {"COSWaitForIRQ", {1, 1, 0}, 1},
            {"AbortRequest", {1, 0, 0}, 0},
        };
        QCOMPARE(KSimCallCount(), std::int32_t(std::size(expected)));
        // KSimCallCount and KSimGetCall do not record themselves, so the count stays put while the
        // loop runs.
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
        // Valid indexes run from 0 to the count minus 1; both neighbours are refused.
        QCOMPARE(KSimGetCall(-1, &call), 0);
        QCOMPARE(KSimGetCall(KSimCallCount(), &call), 0);

        KSimRecordCalls(0);
        GetNumCards();
        // Switching recording off stops new entries but keeps the old ones; only KSimClearCalls or
        // a new bank empties the record.
        QCOMPARE(KSimCallCount(), std::int32_t(std::size(expected)));
        KSimClearCalls();
        QCOMPARE(KSimCallCount(), 0);
        KSimRecordCalls(1);
        GetNumCards();
        QVERIFY(KSimSetBank("cos1"));  // a new bank starts a new record
        QCOMPARE(KSimCallCount(), 0);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(SimDriverTest)
#include "sim_driver_test.moc"
