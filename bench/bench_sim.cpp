// The cost of one register read through the driver library, on a bank in
// the program's own memory and on a bank shared with other programs (alone,
// and while a second program reads the same bank), beside a futex round
// trip between two processes: what a bank owned by a server process would
// cost per call at the least.
#include "bench/bench_support.h"
#include "driver/keldax.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr int Reads = 2000000;
constexpr int RoundTrips = 50000;
constexpr std::int32_t ReadOffset = 4;  // a data port

double Nanoseconds(BenchClock::duration duration)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
}

// Runs `measure` in a child process that opens the bank so named, and
// returns its figure. The bank is chosen on a program's first driver call,
// hence a process each.
double InChild(const std::string &bankName, const std::function<double()> &measure)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 0;
    const pid_t child = fork();
    if (child == 0) {
        setenv("KELDAX_SIM_BANK_NAME", bankName.c_str(), 1);
        const double figure = measure();
        (void)!write(pipeEnds[1], &figure, sizeof figure);
        _exit(0);
    }
    close(pipeEnds[1]);
    double figure = 0;
    if (read(pipeEnds[0], &figure, sizeof figure) != sizeof figure)
        figure = 0;
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return figure;
}

// Nanoseconds per RelInPortB.
double ReadCost()
{
    GetNumCards();  // opens the bank
    const auto start = BenchClock::now();
    for (int i = 0; i < Reads; ++i)
        RelInPortB(0, ReadOffset);
    return Nanoseconds(BenchClock::now() - start) / Reads;
}

// Nanoseconds per read while another process reads the same bank.
double ContendedReadCost()
{
    GetNumCards();
    const pid_t other = fork();
    if (other == 0) {
        for (;;)
            RelInPortB(0, ReadOffset);
    }
    const double cost = ReadCost();
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    return cost;
}

// Microseconds per round trip of a turn bounced between two processes over
// a futex word in shared memory.
std::vector<double> FutexRoundTrips()
{
    enum : std::uint32_t { measurersTurn, answerersTurn, stop };
    void *page = mmap(nullptr, sizeof(std::uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto *word = static_cast<std::uint32_t *>(page);
    std::atomic_ref<std::uint32_t> turn(*word);
    turn.store(measurersTurn);
    auto wait = [word](std::uint32_t whileValue) {
        syscall(SYS_futex, word, FUTEX_WAIT, whileValue, nullptr, nullptr, 0);
    };
    auto wake = [word] { syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0); };
    const pid_t answerer = fork();
    if (answerer == 0) {
        for (;;) {
            std::uint32_t now;
            while ((now = turn.load()) == measurersTurn)
                wait(measurersTurn);
            if (now == stop)
                _exit(0);
            turn.store(measurersTurn);
            wake();
        }
    }
    std::vector<double> roundTrips;
    for (int i = 0; i < RoundTrips; ++i) {
        const auto sent = BenchClock::now();
        turn.store(answerersTurn);
        wake();
        while (turn.load() == answerersTurn)
            wait(answerersTurn);
        roundTrips.push_back(Nanoseconds(BenchClock::now() - sent) / 1000.0);
    }
    turn.store(stop);
    wake();
    waitpid(answerer, nullptr, 0);
    munmap(page, sizeof(std::uint32_t));
    return roundTrips;
}

}  // namespace

int main()
{
    UseBenchBank();
    const std::string shared = std::getenv("KELDAX_SIM_BANK_NAME");
    std::printf("A register read (RelInPortB) through libkeldax.so\n");
    const double own = InChild("private", ReadCost);
    const double alone = InChild(shared, ReadCost);
    const double contended = InChild(shared, ContendedReadCost);
    std::vector<double> futex = FutexRoundTrips();
    PrintRow("bank in the program's own memory: ns per read", QString::number(own, 'f', 0));
    PrintRow("shared bank: ns per read", QString::number(alone, 'f', 0));
    PrintRow("shared bank, another program reading too: ns per read", QString::number(contended, 'f', 0));
    PrintRow("reference: futex round trip between two processes", QStringLiteral("p50 %1, p99 %2 us")
                                                                        .arg(Quantile(futex, 0.5), 0, 'f', 1)
                                                                        .arg(Quantile(futex, 0.99), 0, 'f', 1));
    return 0;
}
