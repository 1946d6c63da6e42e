// A second program on the simulated bank, for the tests that need one:
// each command makes one driver or control call and prints its outcome.
//   read CARD OFFSET         prints the byte, hex
//   tell FD CARD OFFSET      writes the byte, hex, to descriptor FD: a
//                            program's print where its user closed a
//                            standard stream
//   in PORT                  prints InPortB's answer, hex
//   write CARD OFFSET VALUE  (hex)
//   wait CARD GROUPS         prints "ready", then "RESULT ERRNO DATA..." (hex data)
//   abort CARD               prints AbortRequest's result
//   calls STEP...            one call a step, in order: rCARD:OFFSET reads (prints
//                            the byte), wCARD:OFFSET:VALUE writes, aCARD aborts (hex)
//   waits CARD               waits again and again, as a hung program's
//                            worker would, until killed
//   pending CARD             prints KSimPendingWaits' answer
//   writes CARD OFFSET       prints "writing", then writes for ever
//   file                     prints the bank's file, and its size on a line of its own
//   signal-in-lock kill|stop CARD OFFSET VALUE
//                            writes, and is killed or stopped holding the
//                            bank's lock before the write is made
//   cards-when FILE          prints "ready", and once FILE exists, the card count and
//                            each card's name size, as keldax-sim show asks them
//   listen COMMAND ...       as COMMAND, printing first each line the library
//                            says to its listener: "heard LINE"
#include "driver/keldax.h"
#include "driver/library_lines.h"
#include "sim/keldax_sim.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::int32_t Number(const char *text, int base) { return std::int32_t(std::strtol(text, nullptr, base)); }

int Usage()
{
    std::fprintf(stderr, "sim_probe: read|tell|in|write|wait|waits|pending|abort|calls|writes|file|signal-in-lock|cards-when|listen arguments\n");
    return 2;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc >= 2 && std::string(argv[1]) == "listen") {
        KeldaxListen([](const char *line, void *) { std::printf("heard %s\n", line); }, nullptr);
        --argc;
        ++argv;
    }
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "read" && argc == 4) {
        std::printf("%02X\n", unsigned(RelInPortB(Number(argv[2], 10), Number(argv[3], 16))));
    } else if (command == "tell" && argc == 5) {
        char text[8];
        const int length = std::snprintf(text, sizeof text, "%02X\n", unsigned(RelInPortB(Number(argv[3], 10), Number(argv[4], 16))));
        if (write(Number(argv[2], 10), text, std::size_t(length)) < 0)
            return 0;  // a stream closed: what the test looks at is the bank

    } else if (command == "in" && argc == 3) {
        std::printf("%02X\n", unsigned(InPortB(std::int32_t(std::strtoll(argv[2], nullptr, 16)))));
    } else if (command == "write" && argc == 5) {
        RelOutPortB(Number(argv[2], 10), Number(argv[3], 16), Number(argv[4], 16));
    } else if (command == "wait" && argc == 4) {
        const std::int32_t groups = Number(argv[3], 10);
        std::vector<std::uint8_t> data(std::size_t(groups) * 3);
        GetNumCards();  // the bank is open before the wait is announced
        std::printf("ready\n");
        std::fflush(stdout);
        errno = 0;
        const std::int32_t result = COSWaitForIRQ(Number(argv[2], 10), groups, data.data());
        std::printf("%d %d", int(result), result ? 0 : errno);
        for (const std::uint8_t byte : data)
            std::printf(" %02X", unsigned(byte));
        std::printf("\n");
    } else if (command == "abort" && argc == 3) {
        std::printf("%d\n", int(AbortRequest(Number(argv[2], 10))));
    } else if (command == "calls" && argc > 2) {
        for (int at = 2; at < argc; ++at) {
            unsigned card = 0, offset = 0, value = 0;
            if (std::sscanf(argv[at], "r%x:%x", &card, &offset) == 2)
                std::printf("%02X\n", unsigned(RelInPortB(std::int32_t(card), std::int32_t(offset))));
            else if (std::sscanf(argv[at], "w%x:%x:%x", &card, &offset, &value) == 3)
                RelOutPortB(std::int32_t(card), std::int32_t(offset), std::int32_t(value));
            else if (std::sscanf(argv[at], "a%x", &card) == 1)
                AbortRequest(std::int32_t(card));
            else
                return Usage();
        }
    } else if (command == "waits" && argc == 3) {
        std::uint8_t data[3];
        for (;;)
            if (COSWaitForIRQ(Number(argv[2], 10), 1, data) == 0)
                usleep(1000);  // refused or ended: no busy loop while it is refused
    } else if (command == "pending" && argc == 3) {
        std::printf("%d\n", int(KSimPendingWaits(Number(argv[2], 10))));
    } else if (command == "writes" && argc == 4) {
        const std::int32_t card = Number(argv[2], 10), offset = Number(argv[3], 16);
        RelOutPortB(card, offset, 0);
        std::printf("writing\n");
        std::fflush(stdout);
        for (std::int32_t value = 1;; ++value)
            RelOutPortB(card, offset, value);
    } else if (command == "file" && argc == 2) {
        std::vector<char> path(std::size_t(KSimBankFile(nullptr, 0)));
        KSimBankFile(path.data(), std::int32_t(path.size()));
        struct stat st{};
        stat(path.data(), &st);
        std::printf("%s\n%lld\n", path.data(), static_cast<long long>(st.st_size));
    } else if (command == "signal-in-lock" && argc == 6) {
        const std::string how = argv[2];
        if (how != "kill" && how != "stop")
            return Usage();
        GetNumCards();  // the bank is open: the write's is the next lock
        KSimSignalInLock(how == "kill" ? SIGKILL : SIGSTOP);
        RelOutPortB(Number(argv[3], 10), Number(argv[4], 16), Number(argv[5], 16));
    } else if (command == "cards-when" && argc == 3) {
        GetNumCards();  // on the bank before it is changed
        std::printf("ready\n");
        std::fflush(stdout);
        while (access(argv[2], F_OK) != 0)
            usleep(10000);
        const std::int32_t count = GetNumCards();
        std::printf("%d cards", int(count));
        for (std::int32_t card = 0; card < count; ++card) {
            std::int32_t deviceId = 0, base = 0, size = 1024;
            std::vector<char> name(1024);
            QueryCardInfo(card, &deviceId, &base, &size, name.data());
            std::printf(" %d", int(size));
        }
        std::printf("\n");
    } else {
        return Usage();
    }
    return 0;
}
