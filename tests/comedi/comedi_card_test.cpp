// The comedi library's cards on a fake comedilib: which devices are cards
// and how they are named, the ports and control registers over DIO, DI and
// DO subdevices, and the interrupts from the read subdevice's command.
#include "comedi/driver.h"
#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "fake_comedilib.h"
#include "tests/said_lines.h"

#include <QTest>

#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kcomedi;
using kcomeditest::FakeComedilib;
using kcomeditest::FakeDevice;
using kcomeditest::FakeSubdevice;

namespace {

constexpr unsigned ReadFlags = SDF_READABLE | SDF_CMD_READ | SDF_LSAMPL;

FakeSubdevice Sub(int type, unsigned channels, unsigned flags = SDF_READABLE)
{
    return {{type, flags, channels}};
}

// A DIO card of `channels` channels whose interrupts come from an
// input-only subdevice's command, as comedi_parport's and ni_65xx's do.
FakeDevice DioCard(unsigned channels = 24)
{
    FakeDevice device{"pcm3724", "8255_pci", {Sub(COMEDI_SUBD_DIO, channels), Sub(COMEDI_SUBD_DI, 1, ReadFlags)}, 1};
    return device;
}

// The fake, the driver on it, and the lines the driver said.
struct Bench {
    explicit Bench(const std::vector<FakeDevice> &devices)
    {
        for (const FakeDevice &device : devices)
            comedi.AddDevice(device);
    }

    FakeComedilib comedi;
    SaidLines said;
    Driver driver{comedi, "/dev", said.Catcher()};

    Card &CardAt(int card) { return *driver.CardAt(card); }
    // What was said since the last call.
    std::vector<std::string> Said() { return said.Take(); }
};

struct Interrupt {
    WaitResult result;
    QByteArray data;
};

Interrupt WaitNow(Bench &bench, int groups)
{
    Interrupt interrupt{{}, QByteArray(groups * 3, '\0')};
    interrupt.result = bench.CardAt(0).Wait(groups, reinterpret_cast<std::uint8_t *>(interrupt.data.data()));
    return interrupt;
}

// A wait on card 0 on another thread, returned once it is pending and its
// command runs: input changes from then on are its scans.
std::future<Interrupt> StartWait(Bench &bench, int groups)
{
    const int before = bench.comedi.socketsBound;
    auto wait = std::async(std::launch::async, [&bench, groups] { return WaitNow(bench, groups); });
    while (bench.comedi.socketsBound == before || !bench.comedi.CommandRunning(0))
        std::this_thread::yield();
    return wait;
}

std::string Name(Card &card)
{
    char name[256];
    std::int32_t size = sizeof name;
    card.Query(nullptr, nullptr, &size, name);
    return name;
}

// A user that is not the test's.
constexpr uid_t Nobody = 65534;

// An abort datagram to the abstract socket `name`, sent by a child process
// as user `uid`: its exit status, 0 when sent.
int SendAbortAs(uid_t uid, const std::string &name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    const pid_t child = fork();
    if (child == 0) {
        if (uid != getuid() && setuid(uid) != 0)
            _exit(2);
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const char abort = 'A';
        _exit(sendto(fd, &abort, 1, 0, reinterpret_cast<const sockaddr *>(&address),
                     socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length)) == 1
                  ? 0
                  : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<FakeDevice>)
Q_DECLARE_METATYPE(FakeDevice)

class ComediCardTest : public QObject {
    Q_OBJECT

private slots:
    void devicesAreCards_data()
    {
        QTest::addColumn<std::vector<FakeDevice>>("devices");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<QString>("said");

        QTest::newRow("one group") << std::vector{DioCard()} << "pcm3724 (8255_pci, comedi0, 24 channels)" << 0x0E50
                                   << "";
        QTest::newRow("two groups") << std::vector{DioCard(48)} << "pcm3724 (8255_pci, comedi0, 48 channels)"
                                    << 0x0E60 << "";
        QTest::newRow("DI and DO, no interrupts")
            << std::vector{FakeDevice{"pci-6528", "ni_65xx", {Sub(COMEDI_SUBD_DI, 24), Sub(COMEDI_SUBD_DO, 24)}, -1}}
            << "pci-6528 (ni_65xx, comedi0, 48 channels)" << 0 << "";
        QTest::newRow("a group part full")
            << std::vector{FakeDevice{"parport", "comedi_parport",
                                      {Sub(COMEDI_SUBD_DIO, 8), Sub(COMEDI_SUBD_DI, 5), Sub(COMEDI_SUBD_DO, 4),
                                       Sub(COMEDI_SUBD_DI, 1, ReadFlags)},
                                      3}}
            << "parport (comedi_parport, comedi0, 17 channels, no channel at C1-C7)" << 0x0E50 << "";
        QTest::newRow("more than five groups")
            << std::vector{DioCard(192)} << "pcm3724 (8255_pci, comedi0, 120 channels of 192)" << 0x0E90 << "";
        QTest::newRow("a DIO subdevice taking commands is ports")
            << std::vector{FakeDevice{"pci-dio-32hs", "ni_pcidio", {Sub(COMEDI_SUBD_DIO, 32, ReadFlags)}, 0}}
            << "pci-dio-32hs (ni_pcidio, comedi0, 32 channels, no channel at B0-C7 of group 1)" << 0x0E60 << "";
        QTest::newRow("no digital I/O is no card")
            << std::vector{FakeDevice{"comedi_test", "comedi_test", {Sub(COMEDI_SUBD_AI, 8)}, 0}, DioCard()}
            << "pcm3724 (8255_pci, comedi1, 24 channels)" << 0x0E50
            << "/dev/comedi0 (comedi_test, comedi_test) has no digital I/O: not a card";
    }
    void devicesAreCards()
    {
        QFETCH(std::vector<FakeDevice>, devices);
        QFETCH(QString, name);
        QFETCH(int, deviceId);
        QFETCH(QString, said);
        Bench bench(devices);
        bench.comedi.ioBase = 0x2A0;
        QCOMPARE(bench.driver.CardCount(), 1);
        std::int32_t id = -1, base = -1;
        QVERIFY(bench.CardAt(0).Query(&id, &base, nullptr, nullptr));
        QCOMPARE(QString::fromStdString(Name(bench.CardAt(0))), name);
        QCOMPARE(id, deviceId);
        QCOMPARE(base, 0x2A0);
        const std::vector<std::string> lines = bench.Said();
        QCOMPARE(lines.empty(), said.isEmpty());
        if (!said.isEmpty())
            QVERIFY(SaidOnce(lines, {said.toStdString()}));
    }

    void nodesThatDoNotOpen()
    {
        Bench bench({});
        bench.comedi.AddNode(ENODEV);  // a spare minor: no device, no card
        bench.comedi.AddNode(EACCES, "owner root:root, mode 600");
        QCOMPARE(bench.driver.CardCount(), 1);
        std::int32_t id = -1;
        QVERIFY(!bench.CardAt(0).Query(&id, nullptr, nullptr, nullptr));
        const std::string name = Name(bench.CardAt(0));
        for (const char *word : {"/dev/comedi1", "owner root:root, mode 600", "udev rule", "keldax-comedi"})
            QVERIFY2(name.find(word) != std::string::npos, name.c_str());
        QCOMPARE(bench.CardAt(0).Read(0, 1), 0xFFu);
        QCOMPARE(WaitNow(bench, 1).result.error, EACCES);
        QVERIFY(!bench.CardAt(0).Abort());
    }

    void nothingDrivenWithoutAModeWord()
    {
        Bench bench({DioCard()});
        bench.comedi.SetInput(0, 0, 3, true);
        bench.comedi.SetInput(0, 0, 17, true);
        Card &card = bench.CardAt(0);
        QCOMPARE(card.Read(0, 4), 0x9B020008u);  // ports A, B, C, then every port an input
        QVERIFY(card.Write(0, 1, 0xA5));
        QCOMPARE(bench.comedi.Driven(0, 0, 0), std::nullopt);
        QVERIFY(SaidOnce(bench.Said(), {"group 0 port A is an input", "drives nothing"}));
        QVERIFY(card.Write(0, 1, 0x5A));
        QVERIFY(bench.Said().empty());  // once until the next mode word
    }

    void modeWordsSetDirections_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("driven");  // channels driven: bit 0 port A .. bit 3 upper C
        QTest::addColumn<int>("reads");   // the control register afterwards
        QTest::newRow("all outputs") << 0x80 << 0xFFFFFF << 0x80;
        QTest::newRow("A only") << 0x8B << 0x0000FF << 0x8B;
        QTest::newRow("B and lower C") << 0x98 << 0x0FFF00 << 0x98;
        QTest::newRow("upper C only") << 0x93 << 0xF00000 << 0x93;
        QTest::newRow("mode bits ignored") << 0xF6 << 0xFF0000 << 0x92;
    }
    void modeWordsSetDirections()
    {
        QFETCH(int, word);
        QFETCH(int, driven);
        QFETCH(int, reads);
        Bench bench({DioCard()});
        Card &card = bench.CardAt(0);
        // A value left from before: a mode word sets its outputs to 0.
        unsigned bits = 0xFFFFFF;
        bench.comedi.Bitfield(0, 0, 0, 0xFFFFFF, bits);
        QVERIFY(card.Write(3, 1, std::uint32_t(word)));
        QCOMPARE(int(card.Read(3, 1)), reads);
        for (unsigned channel = 0; channel < 24; ++channel) {
            const bool output = driven >> channel & 1;
            QCOMPARE(bench.comedi.Driven(0, 0, channel).has_value(), output);
            if (output)
                QCOMPARE(*bench.comedi.Driven(0, 0, channel), false);
        }
        for (int port = 0; port < 3; ++port)
            QVERIFY(card.Write(port, 1, 0xFF));
        for (unsigned channel = 0; channel < 24; ++channel)
            if (driven >> channel & 1)
                QCOMPARE(*bench.comedi.Driven(0, 0, channel), true);
    }

    void bitSetResetOnPortC()
    {
        Bench bench({DioCard()});
        Card &card = bench.CardAt(0);
        QVERIFY(card.Write(3, 1, 0x80));
        QVERIFY(card.Write(3, 1, 0x0B));  // set C5
        QCOMPARE(card.Read(2, 1), 0x20u);
        QVERIFY(card.Write(3, 1, 0x0A));  // reset C5
        QCOMPARE(card.Read(2, 1), 0x00u);
    }

    // Three pulses on B1 (bit 9), 200 us high and 300 us low, on the
    // channel behind it: GO/DONE shows the train until it ends, IRQ status
    // then says it ended. On an input nothing is driven, and that is said.
    void pulseTrainOnTheBitsChannel_data()
    {
        QTest::addColumn<FakeDevice>("device");
        QTest::addColumn<int>("modeWord");  // 0: none written
        QTest::addColumn<int>("writes");    // bitfield writes of the train
        QTest::addColumn<QString>("said");
        QTest::newRow("a DIO channel made an output") << DioCard() << 0x80 << 6 << "";
        QTest::newRow("a DO channel, no interrupts")
            << FakeDevice{"pci-6528", "ni_65xx", {Sub(COMEDI_SUBD_DO, 24), Sub(COMEDI_SUBD_DI, 24)}, -1} << 0 << 6
            << "";
        QTest::newRow("a DI channel drives nothing")
            << FakeDevice{"pci-6528", "ni_65xx", {Sub(COMEDI_SUBD_DI, 24), Sub(COMEDI_SUBD_DO, 24)}, -1} << 0 << 0
            << "group 0 port B is an input";
    }
    void pulseTrainOnTheBitsChannel()
    {
        QFETCH(FakeDevice, device);
        QFETCH(int, modeWord);
        QFETCH(int, writes);
        QFETCH(QString, said);
        Bench bench({device});
        Card &card = bench.CardAt(0);
        if (modeWord != 0)
            QVERIFY(card.Write(3, 1, std::uint32_t(modeWord)));
        const std::int64_t bank = keldax::PulseBank(9);
        QVERIFY(card.Write(bank + keldax::BankPulseCount, 1, 3));
        QVERIFY(card.Write(bank + keldax::BankInactiveTime, 2, 300));
        QVERIFY(card.Write(bank + keldax::BankActiveTime, 2, 200));
        QCOMPARE(card.Read(bank + keldax::BankActiveTime, 2), 200u);
        bench.Said();
        const int before = bench.comedi.channelWrites;

        QVERIFY(card.Write(keldax::RegGoDone, 4, keldax::GoMask(9)));
        QTRY_COMPARE_WITH_TIMEOUT(card.Read(keldax::RegGoDone, 4), 0u, 5000);
        QCOMPARE(bench.comedi.channelWrites - before, writes);  // up and down, three times
        if (writes != 0)
            QCOMPARE(bench.comedi.Driven(0, 0, 9), std::optional<bool>(false));
        QCOMPARE(card.Read(keldax::RegIRQStatus, 4), keldax::IRQStatusTrainDone(9));
        QVERIFY(card.Write(keldax::RegIRQStatus, 4, keldax::IRQStatusTrainDone(9)));
        QCOMPARE(card.Read(keldax::RegIRQStatus, 4), 0u);
        const std::vector<std::string> lines = bench.Said();
        QCOMPARE(lines.empty(), said.isEmpty());
        if (!said.isEmpty())
            QVERIFY(SaidOnce(lines, {said.toStdString()}));
    }

    // Input-only and output-only channels keep their directions: a mode
    // word asking otherwise changes nothing and is said.
    void fixedDirections_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("word");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("said");
        QTest::newRow("DI inputs") << 0 << 0x9B << true << "";
        QTest::newRow("DI made outputs") << 0 << 0x80 << false << "A0 an output, but that channel is input-only";
        QTest::newRow("DO outputs") << 1 << 0x80 << true << "";
        QTest::newRow("DO made inputs") << 1 << 0x82 << false << "B0 an input, but that channel is output-only";
    }
    void fixedDirections()
    {
        QFETCH(int, group);
        QFETCH(int, word);
        QFETCH(bool, taken);
        QFETCH(QString, said);
        Bench bench({FakeDevice{"pci-6528", "ni_65xx", {Sub(COMEDI_SUBD_DI, 24), Sub(COMEDI_SUBD_DO, 24)}, -1}});
        Card &card = bench.CardAt(0);
        const std::uint32_t before = card.Read(4 * group + 3, 1);
        QCOMPARE(card.Write(4 * group + 3, 1, std::uint32_t(word)), taken);
        QCOMPARE(card.Read(4 * group + 3, 1), taken ? std::uint32_t(word) : before);
        if (taken)
            QVERIFY(bench.Said().empty());
        else
            QVERIFY(SaidOnce(bench.Said(), {"refused", said.toStdString()}));
    }

    // comedi_parport's port B holds its status (DI) and control (DO) lines:
    // no word gives both one direction, so it asks none, and port A's DIO
    // channels take the word.
    void mixedFixedPortTakesAnyWord_data()
    {
        QTest::addColumn<int>("word");
        QTest::newRow("B output") << 0x80;
        QTest::newRow("B input") << 0x82;
    }
    void mixedFixedPortTakesAnyWord()
    {
        QFETCH(int, word);
        Bench bench({FakeDevice{"parport", "comedi_parport",
                                {Sub(COMEDI_SUBD_DIO, 8), Sub(COMEDI_SUBD_DI, 5), Sub(COMEDI_SUBD_DO, 4),
                                 Sub(COMEDI_SUBD_DI, 1, ReadFlags)},
                                3}});
        Card &card = bench.CardAt(0);
        QVERIFY(card.Write(3, 1, std::uint32_t(word)));
        QVERIFY(bench.Said().empty());
        QVERIFY(card.Write(0, 1, 0x5A));
        QCOMPARE(*bench.comedi.Driven(0, 0, 1), true);
        QVERIFY(card.Write(1, 1, 0xE0));  // the control lines: strobe, autofeed, init
        QCOMPARE(*bench.comedi.Driven(0, 2, 2), true);
        QVERIFY(SaidOnce(bench.Said(), {"group 0 port B is partly an input"}));
        // Port C's lower half is one DO channel: asked to be an input, refused.
        QVERIFY(!card.Write(3, 1, 0x81));
        QVERIFY(SaidOnce(bench.Said(), {"refused", "C0 an input, but that channel is output-only"}));
    }

    // Comedi keeps a device's directions and outputs: the next program
    // reads the mode word and drives on.
    void outputsKeptAcrossPrograms()
    {
        Bench bench({DioCard()});
        QVERIFY(bench.CardAt(0).Write(3, 1, 0x80));
        Driver next(bench.comedi, "/dev", [](const std::string &) {});
        Card &card = *next.CardAt(0);
        QCOMPARE(card.Read(3, 1), 0x80u);
        QVERIFY(card.Write(1, 1, 0xC3));
        QCOMPARE(card.Read(1, 1), 0xC3u);
        QCOMPARE(*bench.comedi.Driven(0, 0, 15), true);
    }

    void scanIsAnInterruptWithTheLevels()
    {
        Bench bench({DioCard(48)});
        auto wait = StartWait(bench, 2);
        bench.comedi.SetInput(0, 0, 29, true);
        const Interrupt interrupt = wait.get();
        QCOMPARE(interrupt.result.error, 0);
        QCOMPARE(interrupt.data, QByteArray("\0\0\0\x20\0\0", 6));
        QCOMPARE(bench.comedi.edgeRequests, std::vector<int>{1});
        // Scans while no wait is pending are held for the next waits.
        bench.comedi.SetInput(0, 0, 0, true);
        bench.comedi.SetInput(0, 0, 1, true);
        QCOMPARE(WaitNow(bench, 1).data, QByteArray("\x03\0\0", 3));
        QCOMPARE(WaitNow(bench, 1).result.error, 0);
        QCOMPARE(bench.comedi.commandsStarted.load(), 1);
    }

    void overrunIsSaid()
    {
        Bench bench({DioCard()});
        auto first = StartWait(bench, 1);
        bench.comedi.Overrun(0);
        while (bench.comedi.commandsStarted < 2)  // started again after the overrun
            std::this_thread::yield();
        bench.comedi.SetInput(0, 0, 2, true);
        auto wait = first.get();
        QCOMPARE(wait.result.error, 0);
        QCOMPARE(wait.result.dropped, 1u);
        QVERIFY(SaidOnce(bench.Said(), {"buffer overran"}));
        auto next = StartWait(bench, 1);
        bench.comedi.SetInput(0, 0, 2, false);
        QCOMPARE(next.get().result.dropped, 0u);
    }

    void waitEnds()
    {
        Bench bench({DioCard()});
        auto wait = StartWait(bench, 1);
        QCOMPARE(WaitNow(bench, 1).result.error, KELDAX_ERROR_WAIT_PENDING);
        QVERIFY(bench.CardAt(0).Abort());
        QVERIFY(!bench.CardAt(0).Abort());
        QCOMPARE(wait.get().result.error, KELDAX_ERROR_ABORTED);
        QVERIFY(!bench.CardAt(0).Abort());  // nothing pending: not kept
        auto gone = StartWait(bench, 1);
        bench.comedi.Remove(0);
        QCOMPARE(gone.get().result.error, ENODEV);
        QCOMPARE(WaitNow(bench, 1).result.error, ENODEV);
        QCOMPARE(bench.CardAt(0).Read(0, 1), 0xFFu);
        QVERIFY(SaidOnce(bench.Said(), {"the device is gone"}));
    }

    // Anyone may send to an abstract name: a wait takes an abort from
    // another program of its own user (or root) only.
    void abortOfAnotherProgram_data()
    {
        QTest::addColumn<bool>("anotherUser");  // the sender's, else the test's user
        QTest::addColumn<bool>("ended");        // the wait ended by the abort, else by a scan
        QTest::newRow("same user's abort ends it") << false << true;
        QTest::newRow("another user's abort ignored") << true << false;
    }
    void abortOfAnotherProgram()
    {
        QFETCH(bool, anotherUser);
        QFETCH(bool, ended);
        if (anotherUser && getuid() != 0)
            QSKIP("only root can send as another user");
        Bench bench({DioCard()});
        auto wait = StartWait(bench, 1);
        // A check that fails still ends the wait, so the test does not hang.
        struct EndWait {
            Card &card;
            ~EndWait() { card.Abort(); }
        } endWait{bench.CardAt(0)};
        QCOMPARE(SendAbortAs(anotherUser ? Nobody : getuid(), bench.comedi.WaitSocketOf("comedi0")), 0);
        // Queued before the scan: an abort taken would end the wait first.
        if (!ended)
            bench.comedi.SetInput(0, 0, 2, true);
        QCOMPARE(wait.get().result.error, ended ? KELDAX_ERROR_ABORTED : 0);
    }

    // A program started with standard input closed: the card's wake-up and
    // its wait's socket never take descriptor 0, where the program's next
    // read would find them.
    void descriptorsAboveStandard()
    {
        Bench bench({DioCard()});
        const int input = dup(STDIN_FILENO);
        QVERIFY(input >= 0);
        close(STDIN_FILENO);
        struct Restore {
            int input;
            ~Restore()
            {
                dup2(input, STDIN_FILENO);
                close(input);
            }
        } restore{input};
        bench.CardAt(0);
        const bool cardKeptUp = fcntl(STDIN_FILENO, F_GETFD) < 0;
        auto wait = StartWait(bench, 1);
        const bool waitKeptUp = fcntl(STDIN_FILENO, F_GETFD) < 0;
        QVERIFY(bench.CardAt(0).Abort());
        QCOMPARE(wait.get().result.error, KELDAX_ERROR_ABORTED);
        QVERIFY(cardKeptUp);
        QVERIFY(waitKeptUp);
        QVERIFY(fcntl(STDIN_FILENO, F_GETFD) < 0);
    }

    // Comedi does not wake a detached device's readers: the wait finds out.
    void detachedWithoutAWakeUp()
    {
        Bench bench({DioCard()});
        auto wait = StartWait(bench, 1);
        bench.comedi.Remove(0, false);
        QCOMPARE(wait.get().result.error, ENODEV);
        QVERIFY(SaidOnce(bench.Said(), {"the device is gone"}));
    }

    // The kernel lets one file run a command on a subdevice: another
    // program's makes a wait here a second wait.
    void commandOfAnotherProgram_data()
    {
        QTest::addColumn<int>("commandError");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("said");
        QTest::newRow("busy") << EBUSY << KELDAX_ERROR_WAIT_PENDING << false;
        QTest::newRow("refused") << EINVAL << EINVAL << true;
    }
    void commandOfAnotherProgram()
    {
        QFETCH(int, commandError);
        QFETCH(int, error);
        QFETCH(bool, said);
        FakeDevice device = DioCard();
        device.commandError = commandError;
        Bench bench({device});
        QCOMPARE(WaitNow(bench, 1).result.error, error);
        QCOMPARE(bench.Said().size(), std::size_t(said));
    }

    void withoutAReadSubdeviceNoWait()
    {
        Bench bench({FakeDevice{"pci-6528", "ni_65xx", {Sub(COMEDI_SUBD_DI, 24), Sub(COMEDI_SUBD_DO, 24)}, -1}});
        QCOMPARE(WaitNow(bench, 1).result.error, EOPNOTSUPP);
        QVERIFY(!bench.CardAt(0).Abort());
    }

    void edgesRefusedStillScan()
    {
        FakeDevice device = DioCard();
        device.edgesRefused = true;
        Bench bench({device});
        auto wait = StartWait(bench, 1);
        bench.comedi.SetInput(0, 0, 8, true);
        QCOMPARE(wait.get().data, QByteArray("\0\x01\0", 3));
    }
};

QTEST_GUILESS_MAIN(ComediCardTest)
#include "comedi_card_test.moc"
