// keldax-gpio-keeper: the keeper of one GPIO chip for one user
// (gpio/keeper_service.h). The GPIO libkeldax.so starts it from its own
// folder, as
//
//     keldax-gpio-keeper CHIP-NODE SOCKET
//
// standard streams on /dev/null, in /, in a session of its own; so ps names
// the chip it keeps. It holds the chip's lines for every program of its
// user while one is connected or a line is driven, then lingers
// KELDAX_GPIO_KEEPER_LINGER seconds (10 unless set) and goes. It is no
// command to run by hand.
#include "driver/keldax_digits.h"
#include "gpio/driver.h"
#include "gpio/keeper_service.h"
#include "gpio/keeper_socket.h"
#include "gpio/linux_kernel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto DefaultLinger = std::chrono::seconds(10);
constexpr std::uint64_t MaxLingerSeconds = 24 * 3600;
// How often the keeper looks whether it is still used.
constexpr int LookAtUseMs = 250;
// How long a keeper started beside another waits for that one to listen
// or to end.
constexpr auto MeetOther = std::chrono::seconds(2);

std::chrono::seconds Linger()
{
    const char *text = std::getenv("KELDAX_GPIO_KEEPER_LINGER");
    if (!text || !*text)
        return DefaultLinger;
    const auto seconds = keldax::ReadDigits(std::string_view(text), 10, MaxLingerSeconds);
    return seconds && *seconds <= MaxLingerSeconds ? std::chrono::seconds(*seconds) : DefaultLinger;
}

// The chip's one keeper: its lock taken; -1 when another keeper listens
// (or none could be made the keeper in time).
int BecomeTheKeeper(const std::string &socket)
{
    const int lock = open((socket + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0)
        return -1;
    // The lock stays with this open file, which the keeper keeps.
    const Clock::time_point end = Clock::now() + MeetOther;
    while (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        // Held by a keeper that listens, or one that is ending.
        if (const int other = kgpio::ConnectTo(socket); other >= 0) {
            close(other);
            close(lock);
            return -1;
        }
        if (Clock::now() >= end) {
            close(lock);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lock;
}

// The device number of the chip's node, 0 when it is gone.
dev_t ChipDevice(const std::string &node)
{
    struct stat status {};
    return stat(node.c_str(), &status) == 0 && S_ISCHR(status.st_mode) ? status.st_rdev : 0;
}

[[noreturn]] void Keep(const std::string &node, const std::string &socket, int lock, int listening)
{
    const dev_t device = ChipDevice(node);
    const std::size_t slash = node.rfind('/');
    kgpio::LinuxKernel kernel;
    kgpio::Driver driver(kernel, slash == std::string::npos ? "." : node.substr(0, slash),
                         kgpio::KeeperService::SayToCaller, node.substr(slash + 1));
    std::vector<kgpio::Card *> cards;
    for (std::int32_t card = 0; card < driver.CardCount(); ++card)
        cards.push_back(driver.CardAt(card));
    kgpio::KeeperService service(cards);
    const auto linger = Linger();
    Clock::time_point usedAt = Clock::now();
    for (;;) {
        pollfd listen{listening, POLLIN, 0};
        if (poll(&listen, listening >= 0 ? 1 : 0, LookAtUseMs) > 0)
            if (const int connection = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC); connection >= 0)
                service.Take(connection);
        if (service.InUse())
            usedAt = Clock::now();
        else if (listening < 0 || Clock::now() - usedAt >= linger) {
            // Its name goes first: a program that connects from now on
            // starts the next keeper, which waits for this one's lock.
            if (listening >= 0)
                unlink(socket.c_str());
            _exit(0);
        }
        if (listening >= 0 && ChipDevice(node) != device) {
            // Unplugged (or another chip in its place): the programs
            // connected are told by their cards; the next ones start a new
            // keeper for what is there now, while this one ends with them.
            unlink(socket.c_str());
            close(listening);
            close(lock);
            listening = -1;
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "keldax-gpio-keeper: the GPIO libkeldax.so starts it, as keldax-gpio-keeper "
                             "CHIP-NODE SOCKET\n");
        return 2;
    }
    const std::string node = argv[1], socket = argv[2];
    const int lock = BecomeTheKeeper(socket);
    if (lock < 0)
        return 0;
    const int listening = kgpio::ListenAt(socket);
    if (listening < 0)
        return 1;
    // The starting program waits for this first process only, which ends
    // once the keeper listens: the keeper itself is adopted by init.
    const pid_t keeper = fork();
    if (keeper < 0)
        return 1;
    if (keeper > 0)
        return 0;
    Keep(node, socket, lock, listening);
}
