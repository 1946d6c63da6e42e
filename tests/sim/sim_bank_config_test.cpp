// The bank a process starts with (KELDAX_SIM_BANK) and the banks KSimSetBank
// sets up: cards, bases, the legacy driver, and what a bad config leaves.
#include "driver/keldax.h"
#include "driver/keldax_limits.h"
#include "driver/keldax_registers.h"
#include "sim/keldax_sim.h"
#include "sim_test_support.h"

#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct CardInfo {
    std::int32_t deviceId;
    std::int32_t base;
};

// Lists the cards in driver order. The name is not asked for: the size passed is 0 and the buffer
// null.
std::vector<CardInfo> BankCards()
{
    std::vector<CardInfo> cards;
    for (std::int32_t i = 0; i < GetNumCards(); ++i) {
        // Starts at -1, which no expected card has, so a value the query did not write shows up in
        // the comparison.
        CardInfo info{-1, -1};
        std::int32_t size = 0;
        QueryCardInfo(i, &info.deviceId, &info.base, &size, nullptr);
        cards.push_back(info);
    }
    return cards;
}

bool LegacyDriverAbsent() { return InPortB(keldax::SystemPort) == keldax::LegacyDriverAbsent; }

// What a fresh process makes of KELDAX_SIM_BANK, asked in a forked child
// before this process touches the driver.
struct EnvironmentProbe {
    // Keeps the pointer and makes no copy, so the text must outlive the probe; the list below uses
    // literals.
    EnvironmentProbe(const char *v) : value(v) {}
    const char *value;  // nullptr: variable unset
    // The four answers stay -1 when a pipe fails or the child dies early. No expected row holds
    // -1, so such a probe fails its test.
    std::int32_t cards = -1;
    std::int32_t systemPort = -1;
    std::int32_t firstDevice = -1;
    std::int32_t firstBase = -1;
    std::string errorOutput;
};

// Runs the driver's first calls in a child with the given environment and brings back four numbers
// through one pipe and the error output through another.
void Probe(EnvironmentProbe &probe)
{
    int results[2], errors[2];
    if (pipe(results) != 0 || pipe(errors) != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        // Sends whatever the driver prints on standard error into the pipe.
        dup2(errors[1], STDERR_FILENO);
        close(results[0]);
        close(errors[0]);
        // Has to be set before the child's first driver call, which is what reads it.
        if (probe.value)
            setenv("KELDAX_SIM_BANK", probe.value, 1);
        else
            unsetenv("KELDAX_SIM_BANK");
        // The last two start at -1 while the rows for an empty bank expect 0, so a query for a
        // missing card has to write zeros.
        std::int32_t answer[4] = {GetNumCards(), InPortB(keldax::SystemPort), -1, -1};
        std::int32_t size = 0;
        QueryCardInfo(0, &answer[2], &answer[3], &size, nullptr);
        const bool ok = write(results[1], answer, sizeof answer) == sizeof answer;
        // Unlike exit, this does not run the exit handlers or flush the stdio buffers that the
        // child inherited from the test.
        _exit(ok ? 0 : 1);
    }
    // The parent must give up its own write ends, or the read loop below would never reach the end
    // of the error output.
    close(results[1]);
    close(errors[1]);
    std::int32_t answer[4] = {-1, -1, -1, -1};
    // The 16 bytes are small enough for a pipe to pass in one piece, so one read gets them all, or
    // 0 bytes if the child ended without writing.
    if (read(results[0], answer, sizeof answer) == sizeof answer) {
        probe.cards = answer[0];
        probe.systemPort = answer[1];
        probe.firstDevice = answer[2];
        probe.firstBase = answer[3];
    }
    char buffer[512];
    // Ends when no process holds the write end open any more.
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;)
        probe.errorOutput.append(buffer, std::size_t(n));
    close(results[0]);
    close(errors[0]);
    // Collects the child. Its exit status is not looked at, since a failed child already shows in
    // the answers left at -1.
    waitpid(child, nullptr, 0);
}

}  // namespace

class SimBankConfigTest : public QObject {
    Q_OBJECT

    std::vector<EnvironmentProbe> probes_{
        {nullptr},
        {""},
        {"cos3@0x100,nodriver"},
        {"none,nodriver"},
        {"cos7"},
        {"none,cos1"},
        {"cos2@300,cos1@300"},
    };

private slots:
    // Qt Test calls this once, ahead of the first init(), which already uses the driver.
    void initTestCase()
    {
        // Must run before anything here calls the driver: the children
        // inherit this process's memory, and the bank is read only once.
        for (EnvironmentProbe &probe : probes_)
            Probe(probe);
    }
    void init() { QVERIFY(simtest::SetFreshDefaultBank()); }
    // Runs after a failed test too, so the bank one test set does not reach the next.
    void cleanup() { KSimSetBank(""); }

    void bankFromEnvironment()
    {
        struct Expected {
            std::int32_t cards, systemPort, firstDevice, firstBase;
            bool complains;
        };
        // Matched to probes_ by position, so a new probe needs its row at the same place in both
        // lists.
        const Expected expected[] = {
            {3, 0x0030, KSIM_DEVICE_COS2, 0x300, false},
            {3, 0x0030, KSIM_DEVICE_COS2, 0x300, false},
            {1, keldax::LegacyDriverAbsent, KSIM_DEVICE_COS3, 0x100, false},
            {0, keldax::LegacyDriverAbsent, 0, 0, false},
            {0, 0x0030, 0, 0, true},  // bad value: no cards, never another card
            {0, 0x0030, 0, 0, true},
            {0, 0x0030, 0, 0, true},  // two cards at one base
        };
        QCOMPARE(probes_.size(), std::size(expected));
        for (std::size_t i = 0; i < probes_.size(); ++i) {
            const EnvironmentProbe &p = probes_[i];
            const Expected &e = expected[i];
            const QByteArray what = QByteArray("KELDAX_SIM_BANK=") + (p.value ? p.value : "(unset)");
            QVERIFY2(p.cards == e.cards, what);
            QVERIFY2(p.systemPort == e.systemPort, what);
            QVERIFY2(p.firstDevice == e.firstDevice, what);
            QVERIFY2(p.firstBase == e.firstBase, what);
            if (e.complains) {
                QVERIFY2(p.errorOutput.find("KELDAX_SIM_BANK") != std::string::npos, what);
                QVERIFY2(p.errorOutput.find(p.value) != std::string::npos, what);
                // The first newline has to be the last character. Empty output would pass this
                // line, as both sides would then be npos, but the two searches above have ruled it
                // out.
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
        const Row rows[] = {{"KX-DIO48S (simulated)", KSIM_DEVICE_COS2, 0x300},
                            {"KX-DIO24S (simulated)", KSIM_DEVICE_COS1, 0x2A0},
                            {"KX-DIO96 (simulated)", KSIM_DEVICE_PLAIN, 0x020}};
        for (std::int32_t card = 0; card < 3; ++card) {
            // The size goes in as the buffer's capacity and comes back as the name's length with
            // its NUL: 21 for "KX-DIO96 (simulated)".
            std::int32_t deviceId = 0, base = 0, size = 256;
            char name[256];
            QCOMPARE(QueryCardInfo(card, &deviceId, &base, &size, name), 1);
            QCOMPARE(QByteArray(name), QByteArray(rows[card].name));
            QCOMPARE(size, std::int32_t(std::strlen(rows[card].name) + 1));
            QCOMPARE(deviceId, rows[card].deviceId);
            QCOMPARE(base, rows[card].base);
        }
        QCOMPARE(InPortB(keldax::SystemPort), 0x0030);
    }

    void bankConfigs_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QList<int>>("cards");  // device, base, device, base, ...
        QTest::addColumn<bool>("legacyDriver");
        using L = QList<int>;
        QTest::newRow("one card, first free base") << QByteArray("cos1") << L{0x0E50, 0x300} << true;
        // The plain card takes 0x300 and cos5 the next free base, 0x340, while the given bases are
        // read as hex with or without a prefix. Cards keep the order in which they are listed.
        QTest::newRow("bases given or chosen around them")
            << QByteArray("plain,cos2@2a0,cos5:storm,cos4@0X1000:250")
            << L{0x0C10, 0x300, 0x0E60, 0x2A0, 0x0E90, 0x340, 0x0E80, 0x1000} << true;
        // Bases 0x40 apart are the closest accepted here. In the list of bad configs, 33F and 2E0
        // are refused beside 300 because they come closer than that.
        QTest::newRow("adjacent windows") << QByteArray("cos2@300,cos1@2c0,plain@340")
                                          << L{0x0E60, 0x300, 0x0E50, 0x2C0, 0x0C10, 0x340} << true;
        QTest::newRow("chosen base skips a given one") << QByteArray("cos1@300,cos3") << L{0x0E50, 0x300, 0x0E70, 0x340}
                                                       << true;
        QTest::newRow("spaces and case") << QByteArray(" COS3 , NoDriver ") << L{0x0E70, 0x300} << false;
        QTest::newRow("nodriver alone keeps the default cards")
            << QByteArray("nodriver") << L{0x0E60, 0x300, 0x0E50, 0x2A0, 0x0C10, 0x020} << false;
        QTest::newRow("no cards") << QByteArray("none") << L{} << true;
        QTest::newRow("no cards, no driver") << QByteArray("nodriver,none") << L{} << false;
        QTest::newRow("rate 0 is off") << QByteArray("cos2@0:0") << L{0x0E60, 0x000} << true;
        // A plain card accepts a number as its rate, although the bad configs include
        // "plain:storm".
        QTest::newRow("plain card with a rate") << QByteArray("PLAIN@20:200,cos1") << L{0x0C10, 0x020, 0x0E50, 0x300}
                                                << true;
    }
    void bankConfigs()
    {
        QFETCH(QByteArray, config);
        QFETCH(QList<int>, cards);
        QFETCH(bool, legacyDriver);
        QVERIFY(KSimSetBank(config.constData()));
        const std::vector<CardInfo> bank = BankCards();
        // Each card takes two numbers in the flat list, its device and then its base.
        QCOMPARE(int(bank.size()), cards.size() / 2);
        for (std::size_t i = 0; i < bank.size(); ++i) {
            QCOMPARE(bank[i].deviceId, cards[qsizetype(2 * i)]);
            QCOMPARE(bank[i].base, cards[qsizetype(2 * i + 1)]);
        }
        QCOMPARE(LegacyDriverAbsent(), !legacyDriver);
    }

    void badBankConfigsLeaveTheBank()
    {
        // One cos1 and then MaxCards plain cards, so the list is one card over the limit.
        std::string tooMany = "cos1";
        for (int i = 0; i < keldax::MaxCards; ++i)
            tooMany += ",plain";
        // Order counts as well: "cos1:5@300" fails because the base has to come before the rate,
        // as in the good "cos4@0X1000:250".
        const std::string bad[] = {"cos6", "cos", "plain2", "cos1@", "cos1@xyz", "cos1@10000", "cos1@0x",
                                   "cos1:", "cos1:fast", "cos1:-3", "cos1:1000001", "cos1:5@300", "plain:storm",
                                   "none,cos1", "cos2@300,cos1@300", "cos2@300,cos1@33F", "cos1,plain@2E0,cos2@300",
                                   "cos1,,cos2", "cos1,", ",", "cos1 cos2", tooMany};
        // Differs from the default bank in card count, device, base and legacy driver, so falling
        // back to the default would show in the checks. It is set once for the whole loop, so each
        // refused config must leave it intact for the next.
        QVERIFY(KSimSetBank("cos4@0x500,nodriver"));
        for (const std::string &config : bad) {
            QVERIFY2(!KSimSetBank(config.c_str()), config.c_str());
            const std::vector<CardInfo> bank = BankCards();
            QCOMPARE(bank.size(), std::size_t(1));
            QCOMPARE(bank[0].deviceId, KSIM_DEVICE_COS4);
            QCOMPARE(bank[0].base, 0x500);
            QVERIFY(LegacyDriverAbsent());
        }
    }
};

// Runs the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(SimBankConfigTest)
#include "sim_bank_config_test.moc"
