// Interrupts a second through the driver library alone: COSWaitForIRQ in a
// loop, as the programs' interrupt worker calls it but with nothing behind
// it, which tells the library's share of keldaxctl wait's rate
// (bench/vm_edges.sh).
//
//   driver_wait_count CARD GROUPS COUNT SECONDS
//
// Says "first" on standard error at the first interrupt; from then on
// counts the interrupts that moved line 0 (A0), COUNT of them or until
// SECONDS passed, and prints "interrupts N seconds S", S from the first
// counted to the last.
#include "driver/driver_loader.h"
#include "driver/keldax.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: driver_wait_count CARD GROUPS COUNT SECONDS\n");
        return 2;
    }
    const std::int32_t card = std::atoi(argv[1]), groups = std::atoi(argv[2]);
    const long count = std::atol(argv[3]);
    const auto limit = std::chrono::duration<double>(std::atof(argv[4]));
    const keldax::LoadedDriver loaded = keldax::LoadDriverLibrary();
    if (!loaded.driver) {
        std::fprintf(stderr, "driver_wait_count: %s\n", loaded.failure.c_str());
        return 1;
    }
    const keldax::Driver &driver = *loaded.driver;
    std::atomic<bool> done{false};
    std::thread deadline([&] {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (!done && driver.AbortRequest(card) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::uint8_t data[15];
    long got = 0;
    std::chrono::steady_clock::time_point first, last;
    int a0 = -1;
    while (got < count && driver.COSWaitForIRQ(card, groups, data) != 0) {
        const auto now = std::chrono::steady_clock::now();
        const int level = data[0] & 1;
        if (a0 < 0)
            std::fprintf(stderr, "first\n");
        else if (level != a0 && got++ == 0)
            first = now;
        if (a0 >= 0 && level != a0)
            last = now;
        a0 = level;
    }
    done = true;
    deadline.join();
    std::printf("interrupts %ld seconds %.6f\n", got, std::chrono::duration<double>(last - first).count());
    return got == count ? 0 : 3;
}
