// A chip's keeper on a fake kernel, and programs on it as the library's
// links: what one program wrote stays for the next, one wait for all of
// them, aborts from any of them, what the cards say reaching the program
// that asked, and only the keeper's own user (or root) let in.
#include "driver/keldax.h"
#include "driver/real_card_exports.h"
#include "fake_kernel.h"
#include "gpio/driver.h"
#include "gpio/keeper_link.h"
#include "gpio/keeper_service.h"
#include "gpio/keeper_socket.h"
#include "tests/said_lines.h"

#include <QTemporaryDir>
#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kgpio;
using kgpiotest::FakeKernel;

namespace {

// A fake kernel with one chip and its keeper's cards. Programs reach the
// keeper through socket pairs; the keeper goes before the kernel.
struct KeptChip {
    explicit KeptChip(unsigned lines)
    {
        kernel.AddChip("sim", lines);
        std::vector<Card *> cards;
        for (std::int32_t card = 0; card < driver.CardCount(); ++card)
            cards.push_back(driver.CardAt(card));
        service = std::make_unique<KeeperService>(cards);
    }
    std::uint32_t Levels(unsigned first, unsigned count)
    {
        std::uint32_t levels = 0;
        for (unsigned i = 0; i < count; ++i)
            levels |= std::uint32_t(kernel.Level(0, first + i)) << i;
        return levels;
    }
    KeeperLink::Connector Connector()
    {
        return [this](std::string &why) {
            int pair[2];
            if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
                why = "no socket pair";
                return -errno;
            }
            service->Take(pair[0]);
            return pair[1];
        };
    }

    FakeKernel kernel;
    Driver driver{kernel, "/dev", KeeperService::SayToCaller};
    std::unique_ptr<KeeperService> service;
};

// One program: a link to each card it uses, and the lines it said.
struct Program {
    Program(KeptChip &chip, int cards = 1)
    {
        for (int card = 0; card < cards; ++card)
            links.push_back(std::make_unique<KeeperLink>(chip.Connector(), card, said.Catcher()));
    }
    KeeperLink &operator[](int card) { return *links[std::size_t(card)]; }
    std::vector<std::string> Said() { return said.Take(); }

    SaidLines said;
    std::vector<std::unique_ptr<KeeperLink>> links;
};

struct Interrupt {
    WaitResult result;
    QByteArray data;
};

// A wait of `program` on `card` on another thread, returned once the
// keeper's card sleeps in it with the levels read; its data EE until
// written.
std::future<Interrupt> StartWait(KeptChip &chip, Program &program, int card, int portsRead)
{
    const int before = chip.kernel.GetValuesCalls();
    auto wait = std::async(std::launch::async, [&program, card] {
        Interrupt interrupt{{}, QByteArray(3, '\xEE')};
        interrupt.result = program[card].Wait(1, reinterpret_cast<std::uint8_t *>(interrupt.data.data()));
        return interrupt;
    });
    while (chip.kernel.GetValuesCalls() < before + portsRead)
        std::this_thread::yield();
    return wait;
}

// Runs `body` in a child process as user nobody, its result the exit
// status. The body starts no thread: this process has threads already.
pid_t StartAsNobody(const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0 ? body() : 99);
    return child;
}

// This test program run again as a keeper of user nobody, as
// `gpio_keeper_test KeeperRole SOCKET`: a card with a wait pending,
// answering one connection at SOCKET; its exit status 1 when an abort
// ended the wait.
constexpr char KeeperRole[] = "--keeper-as-nobody";

int KeepAsNobody(const std::string &socket)
{
    KeptChip chip(24);
    Program waiting(chip);
    const int listening = ListenAt(socket);
    if (listening < 0 || chmod(socket.c_str(), 0777) != 0)
        return 90;
    auto wait = StartWait(chip, waiting, 0, 3);
    chip.service->Take(accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
    // Ended by root's abort; should that be lost, an edge ends it.
    if (wait.wait_for(std::chrono::seconds(5)) == std::future_status::timeout)
        chip.kernel.Edges(0, {{0, true, 1}});
    return wait.get().result.error == KELDAX_ERROR_ABORTED ? 1 : 0;
}

int ExitStatus(pid_t child)
{
    int status = -1;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program's abort through the keeper listening at `socket`, once it
// listens: 1 when it ended a wait.
int AbortAt(const std::string &socket)
{
    int fd = -1;
    while ((fd = ConnectTo(socket)) < 0)
        std::this_thread::yield();
    KeeperLink link([fd](std::string &) mutable { return std::exchange(fd, -ECONNREFUSED); }, 0,
                    [](const std::string &) {});
    return link.Abort() ? 1 : 0;
}

}  // namespace

class GpioKeeperTest : public QObject {
    Q_OBJECT

private slots:
    void registersStayForTheNextProgram();
    void lineSettingsStayForTheNextProgram();
    void aLineNumberPastTheCardsIsNoRequest();
    void waitsOfAnotherProgram_data();
    void waitsOfAnotherProgram();
    void abortsAreTrueUnderEdges();
    void aProgramGoneEndsItsWait();
    void droppedEdgesReachTheProgram_data();
    void droppedEdgesReachTheProgram();
    void onlyItsUserAndRootGetIn_data();
    void onlyItsUserAndRootGetIn();
    void userDirectoryIsTheUsersOwn();
};

void GpioKeeperTest::registersStayForTheNextProgram()
{
    KeptChip chip(24);
    {
        Program first(chip);
        QVERIFY(first[0].Write(3, 1, 0x80));
        QVERIFY(first[0].Write(0, 1, 0xA5));
    }
    QCOMPARE(chip.Levels(0, 8), 0xA5u);
    QVERIFY(chip.service->InUse());  // a line driven keeps the keeper
    Program next(chip);
    QCOMPARE(next[0].Read(3, 1), 0x80u);
    QCOMPARE(next[0].Read(0, 1), 0xA5u);
    QVERIFY(next[0].Write(1, 1, 0x3C));
    Program window(chip);
    QCOMPARE(window[0].Read(0, 2), 0x3CA5u);
    QVERIFY(window[0].Write(0xFC, 1, 1));
    QCOMPARE(next[0].Read(3, 1), 0x9Bu);
    QVERIFY(!chip.driver.CardAt(0)->Drives());
}

void GpioKeeperTest::lineSettingsStayForTheNextProgram()
{
    KeptChip chip(24);
    const KeldaxLineSettings pulledUp{KeldaxBiasPullUp, 1, KeldaxDrivePushPull, 100};
    {
        Program first(chip);
        QCOMPARE(first[0].SetLine(9, pulledUp), 0);
    }
    QVERIFY(chip.service->InUse());  // a line's settings keep the keeper
    Program next(chip);
    KeldaxLineView view{};
    QCOMPARE(next[0].ViewLine(9, view), 0);
    QCOMPARE(view.kept, pulledUp);
    QCOMPARE(view.kernel, pulledUp);
    QCOMPARE(next[0].SetLine(24, pulledUp), ERANGE);
    QCOMPARE(next[0].SetLine(9, KeldaxLineSettings{}), 0);
    QVERIFY(!chip.driver.CardAt(0)->KeepsSettings());
    QVERIFY(next.Said().empty());
}

void GpioKeeperTest::aLineNumberPastTheCardsIsNoRequest()
{
    // Cut to an int it would be line 3: the keeper hangs up instead.
    KeptChip chip(24);
    int pair[2];
    QVERIFY(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0);
    chip.service->Take(pair[0]);
    KeeperRequest request{KeeperOp::SetLine, 0, (std::int64_t(1) << 32) + 3, 0, 0, {}};
    request.settings.bias = KeldaxBiasPullUp;
    QVERIFY(send(pair[1], &request, sizeof request, 0) == ssize_t(sizeof request));
    char answer[KeeperAnswerMax];
    const ssize_t got = recv(pair[1], answer, sizeof answer, 0);
    close(pair[1]);
    QCOMPARE(got, ssize_t(0));
    QCOMPARE(chip.kernel.Flags(0, 3), std::uint64_t(0));
}

void GpioKeeperTest::waitsOfAnotherProgram_data()
{
    QTest::addColumn<QString>("call");  // the other program's: abort or wait
    QTest::addColumn<int>("card");      // of the other program's call
    QTest::addColumn<int>("answer");    // the abort's, or the wait's errno
    QTest::addColumn<bool>("ended");    // the pending wait ended by it, else by an interrupt

    QTest::newRow("abort ends it") << "abort" << 0 << 1 << true;
    QTest::newRow("abort of another card of the chip") << "abort" << 1 << 0 << false;
    QTest::newRow("second wait refused") << "wait" << 0 << int(KELDAX_ERROR_WAIT_PENDING) << false;
    QTest::newRow("second wait of the same program refused") << "own wait" << 0
                                                             << int(KELDAX_ERROR_WAIT_PENDING) << false;
}

void GpioKeeperTest::waitsOfAnotherProgram()
{
    QFETCH(QString, call);
    QFETCH(int, card);
    QFETCH(int, answer);
    QFETCH(bool, ended);
    // A chip of 130 lines: cards of 120 and 10.
    KeptChip chip(130);
    Program waiting(chip), other(chip, 2);
    QVERIFY(!other[0].Abort());  // no wait pending

    auto wait = StartWait(chip, waiting, 0, 15);
    if (call == "abort") {
        QCOMPARE(int(other[card].Abort()), answer);
    } else {
        Program &caller = call == "wait" ? other : waiting;
        std::uint8_t data[3];
        QCOMPARE(caller[card].Wait(1, data).error, answer);
    }
    if (!ended)
        chip.kernel.Edges(0, {{2, true, 7}});
    const Interrupt interrupt = wait.get();
    QCOMPARE(interrupt.result.error, ended ? int(KELDAX_ERROR_ABORTED) : 0);
    QCOMPARE(interrupt.data.toHex(), QByteArray(ended ? "eeeeee" : "040000"));
    QCOMPARE(interrupt.result.at, std::uint64_t(ended ? 0 : 7));  // the edge's kernel time reaches the program
    QVERIFY(!other[0].Abort());  // nothing pending now
}

void GpioKeeperTest::abortsAreTrueUnderEdges()
{
    // One program waits again and again while edges come as fast as the
    // fake takes them; another aborts. Every abort that said it ended a
    // wait did, and no wait ended aborted without one.
    KeptChip chip(24);
    Program waiting(chip), aborting(chip);
    std::atomic<bool> done{false}, stopEdges{false};
    std::thread edges([&] {
        for (std::uint64_t time = 1; !stopEdges; ++time)
            chip.kernel.Edges(0, {{0, time % 2 == 1, time}});
    });
    std::atomic<int> aborted{0};
    std::thread waits([&] {
        std::uint8_t data[3];
        while (!done)
            aborted += waiting[0].Wait(1, data).error == KELDAX_ERROR_ABORTED;
    });
    int answered = 0;
    for (int abort = 0; abort < 300; ++abort)
        answered += aborting[0].Abort();
    done = true;
    waits.join();  // its last wait ended by an edge
    stopEdges = true;
    edges.join();
    QCOMPARE(aborted.load(), answered);
}

void GpioKeeperTest::aProgramGoneEndsItsWait()
{
    // A program killed in its wait: the keeper's wait ends with it, so the
    // keeper (which waits for its connections at its end) can go, and the
    // next program's wait is not refused.
    auto chip = std::make_unique<KeptChip>(24);
    int pair[2];
    QVERIFY(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0);
    chip->service->Take(pair[0]);
    const KeeperRequest wait{KeeperOp::Wait, 0, 0, 0, 1};
    QVERIFY(send(pair[1], &wait, sizeof wait, 0) == ssize_t(sizeof wait));
    char pending = 0;
    QVERIFY(recv(pair[1], &pending, 1, 0) == 1);
    QCOMPARE(pending, KeeperPending);
    close(pair[1]);
    chip.reset();
}

void GpioKeeperTest::droppedEdgesReachTheProgram_data()
{
    QTest::addColumn<std::uint64_t>("dropped");
    QTest::addColumn<int>("errorAfter");  // errno after the interrupt, set to 0 before

    QTest::newRow("none dropped: errno untouched") << std::uint64_t(0) << 0;
    QTest::newRow("three dropped: EOVERFLOW") << std::uint64_t(3) << int(EOVERFLOW);
}

void GpioKeeperTest::droppedEdgesReachTheProgram()
{
    QFETCH(std::uint64_t, dropped);
    QFETCH(int, errorAfter);
    KeptChip chip(24);
    Program program(chip);
    auto first = StartWait(chip, program, 0, 3);
    chip.kernel.Edges(0, {{0, true, 1}});
    QCOMPARE(first.get().result.error, 0);

    if (dropped)
        chip.kernel.DropEvents(0, 0, dropped);
    chip.kernel.Edges(0, {{0, false, 9}});
    std::uint8_t data[3];
    const WaitResult result = program[0].Wait(1, data);
    errno = 0;
    QCOMPARE(keldax::WaitAnswer(result), 1);
    QCOMPARE(errno, errorAfter);
    const std::vector<std::string> said = program.Said();
    QCOMPARE(int(said.size()), dropped ? 1 : 0);
    if (dropped)
        QVERIFY2(said[0].find("dropped 3 edge(s)") != std::string::npos, said[0].c_str());
}

void GpioKeeperTest::onlyItsUserAndRootGetIn_data()
{
    QTest::addColumn<bool>("keeperIsNobody");  // else root's, and the program nobody's
    QTest::addColumn<bool>("answered");

    QTest::newRow("another user's program gets no answer") << false << false;
    QTest::newRow("root's program is answered") << true << true;
}

void GpioKeeperTest::onlyItsUserAndRootGetIn()
{
    QFETCH(bool, keeperIsNobody);
    QFETCH(bool, answered);
    if (getuid() != 0)
        QSKIP("only root runs programs as two users");
    QTemporaryDir dir;
    QVERIFY(chmod(dir.path().toLocal8Bit(), 0777) == 0);
    const std::string socket = dir.filePath("gpiochip0").toStdString();
    if (keeperIsNobody) {
        const pid_t keeper = StartAsNobody([&socket] {
            execl("/proc/self/exe", "gpio_keeper_test", KeeperRole, socket.c_str(), nullptr);
            return 91;
        });
        QCOMPARE(AbortAt(socket), int(answered));
        QCOMPARE(ExitStatus(keeper), int(answered));
        return;
    }
    KeptChip chip(24);
    Program waiting(chip);
    const int listening = ListenAt(socket);
    QVERIFY(listening >= 0 && chmod(socket.c_str(), 0777) == 0);
    const pid_t program = StartAsNobody([&socket] { return AbortAt(socket); });
    auto wait = StartWait(chip, waiting, 0, 3);
    chip.service->Take(accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
    QCOMPARE(ExitStatus(program), int(answered));
    chip.kernel.Edges(0, {{0, true, 1}});
    QCOMPARE(wait.get().result.error, answered ? int(KELDAX_ERROR_ABORTED) : 0);
    close(listening);
}

void GpioKeeperTest::userDirectoryIsTheUsersOwn()
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QVERIFY(chmod(runtime.path().toLocal8Bit(), 0700) == 0);
    std::string error;
    const std::string directory = KeeperDirectory(error);
    QCOMPARE(QString::fromStdString(directory), runtime.filePath("keldax-gpio"));
    struct stat status {};
    QVERIFY(lstat(directory.c_str(), &status) == 0);
    QCOMPARE(status.st_mode & 0777, 0700u);

    // Opened to others meanwhile: refused, saying why.
    QVERIFY(chmod(directory.c_str(), 0755) == 0);
    QVERIFY(KeeperDirectory(error).empty());
    QVERIFY2(error.find("open to other users") != std::string::npos, error.c_str());
    qunsetenv("XDG_RUNTIME_DIR");
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == KeeperRole)
        return KeepAsNobody(argv[2]);
    QCoreApplication application(argc, argv);
    GpioKeeperTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "gpio_keeper_test.moc"
