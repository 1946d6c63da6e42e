// Calls the driver from several threads at once, as a program under the
// recorder, and checks that every call leaves errno as the driver set it.
// Prints the number of driver calls it made; exits 1 if errno was wrong.
// With "fork" it asks for the cards, then forks without exec, and the child
// makes the same calls as the parent on registers of its own; the count
// covers both.
//   record_probe THREADS ROUNDS NAME_HEX [fork]
#include "driver/keldax.h"
#include "sim/keldax_sim.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int UntouchedErrno = 12345;  // no driver function sets it
constexpr std::int32_t NoSuchCard = 99;

std::atomic<long> calls{0};
std::atomic<bool> errnoWrong{false};

void Expect(bool good)
{
    if (!good)
        errnoWrong = true;
}

void Round(int thread, int round, std::int32_t offsets)
{
    const std::int32_t card = thread % 3;
    errno = UntouchedErrno;
    RelOutPortB(card, offsets + thread, round & 0xFF);
    Expect(errno == UntouchedErrno);
    Expect(RelInPortB(card, offsets + thread) == (round & 0xFF));
    Expect(errno == UntouchedErrno);

    std::int32_t id = 0, base = 0, size = 256;
    char name[256];
    QueryCardInfo(0, &id, &base, &size, name);

    Expect(COSWaitForIRQ(NoSuchCard, 1, reinterpret_cast<std::uint8_t *>(name)) == 0);
    Expect(errno == ENODEV);
    calls += 4;
}

}  // namespace

int main(int argc, char *argv[])
{
    const bool forks = argc == 5 && std::string_view(argv[4]) == "fork";
    if (argc != 4 && !forks)
        return 2;
    const int threads = std::atoi(argv[1]);
    const int rounds = std::atoi(argv[2]);
    std::string name;
    for (const char *hex = argv[3]; hex[0] && hex[1]; hex += 2)
        name += char(std::stoi(std::string(hex, 2), nullptr, 16));
    KSimSetBank("");
    KSimSetCardName(0, name.c_str());

    pid_t child = -1;
    if (forks) {
        Expect(GetNumCards() == 3);
        calls += 1;
        child = fork();
    }
    const std::int32_t offsets = child == 0 ? 0x300 : 0x200;
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([t, rounds, offsets] {
            for (int r = 0; r < rounds; ++r)
                Round(t, r, offsets);
        });
    for (auto &thread : running)
        thread.join();
    if (child == 0)
        _exit(errnoWrong ? 1 : 0);
    if (child > 0) {
        int status = 0;
        Expect(waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        calls += calls - 1;  // the child's, all but the GetNumCards before the fork
    }
    std::printf("%ld\n", calls.load());
    return errnoWrong ? 1 : 0;
}
