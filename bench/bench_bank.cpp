// What making a shared bank costs: the first driver call of a program that
// finds no bank (it makes the file, reserves its space, fills it and starts
// its keeper), and the file's size and the space it takes, for the default
// three cards and for a full bank; beside the first call on a bank in the
// program's own memory.
#include "bench/bench_support.h"
#include "driver/keldax.h"
#include "driver/keldax_limits.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int Banks = 40;

struct Made {
    double microseconds = 0;
    double fileBytes = 0;
    double allocatedBytes = 0;
};

// In a child, as a program's first call: a bank is opened once a process.
Made MakeOne(const std::string &name, const std::string &cards, const std::string &directory)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        setenv("KELDAX_SIM_BANK_NAME", name.c_str(), 1);
        setenv("KELDAX_SIM_BANK", cards.c_str(), 1);
        const auto start = BenchClock::now();
        GetNumCards();
        Made made{double(std::chrono::duration_cast<std::chrono::nanoseconds>(BenchClock::now() - start).count()) /
                  1000.0};
        for (const auto &entry : std::filesystem::directory_iterator(directory)) {
            struct stat st{};
            if (entry.path().filename().string().starts_with("keldax-sim." + name + ".") &&
                stat(entry.path().c_str(), &st) == 0) {
                made.fileBytes = double(st.st_size);
                made.allocatedBytes = double(st.st_blocks) * 512.0;
            }
        }
        (void)!write(pipeEnds[1], &made, sizeof made);
        _exit(0);
    }
    close(pipeEnds[1]);
    Made made;
    if (read(pipeEnds[0], &made, sizeof made) != sizeof made)
        made = {};
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return made;
}

void Measure(const char *label, const std::string &namePrefix, const std::string &cards,
             const std::string &directory)
{
    std::vector<double> times;
    Made last;
    for (int i = 0; i < Banks; ++i) {
        last = MakeOne(namePrefix == "private" ? namePrefix : namePrefix + std::to_string(i), cards, directory);
        times.push_back(last.microseconds);
    }
    PrintRow(QStringLiteral("%1: first call, us").arg(label),
             QStringLiteral("p50 %1, p90 %2").arg(Quantile(times, 0.5), 0, 'f', 0).arg(Quantile(times, 0.9), 0, 'f', 0));
    if (namePrefix != "private")
        PrintRow(QStringLiteral("%1: file bytes, allocated").arg(label),
                 QStringLiteral("%1, %2").arg(last.fileBytes, 0, 'f', 0).arg(last.allocatedBytes, 0, 'f', 0));
}

}  // namespace

int main()
{
    UseBenchBank();
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string directory =
        runtime && runtime[0] == '/' ? runtime : "/tmp/keldax-sim-" + std::to_string(geteuid());
    const std::string prefix = std::string(std::getenv("KELDAX_SIM_BANK_NAME")) + "-";
    std::string full;
    for (int card = 0; card < keldax::MaxCards; ++card) {
        char token[16];
        std::snprintf(token, sizeof token, "%splain@%X", card ? "," : "", card * 0x40);  // windows apart
        full += token;
    }
    std::printf("Making a shared bank (%d banks each, in %s)\n", Banks, directory.c_str());
    Measure("default bank, 3 cards", prefix + "d", "", directory);
    Measure("full bank, 256 cards", prefix + "f", full, directory);
    Measure("reference: a bank in the program's own memory", "private", "", directory);
    return 0;
}
