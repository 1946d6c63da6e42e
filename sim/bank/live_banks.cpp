#include "sim/bank/live_banks.h"

#include "driver/above_standard.h"
#include "driver/keldax_digits.h"
#include "sim/bank/bank_file.h"
#include "sim/bank/bank_memory.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ksim {

namespace {

constexpr std::string_view FilePrefix = "keldax-sim.";

// The processes holding a lock on the file, by /proc/locks: "N: FLOCK
// ADVISORY READ PID MAJ:MIN:INODE START END" (the device in hex).
std::vector<pid_t> LockHolders(const struct stat &file)
{
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    std::vector<pid_t> holders;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        if (!(fields >> number >> kind) || kind == "->" || !(fields >> mode >> access >> pid >> where))
            continue;
        if (where != device)
            continue;
        // A lock no one process owns (an open file description's) shows -1.
        if (const auto holder = keldax::ReadDigits(std::string_view(pid), 10, std::numeric_limits<pid_t>::max()))
            holders.push_back(pid_t(*holder));
    }
    std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    return holders;
}

std::optional<std::chrono::nanoseconds> Age(int fd)
{
    struct statx status {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &status) != 0 || !(status.stx_mask & STATX_BTIME))
        return std::nullopt;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::chrono::seconds(now.tv_sec - status.stx_btime.tv_sec) +
           std::chrono::nanoseconds(std::int64_t(now.tv_nsec) - status.stx_btime.tv_nsec);
}

// The bank in the file, read without a lock and without joining it; false
// for a file that is no bank of this layout.
bool Read(const std::string &path, LiveBank &bank)
{
    const int fd = keldax::AboveStandard(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd < 0)
        return false;
    struct stat status {};
    bool read = false;
    // Only the header is read: the file holds as many card places as its
    // bank has made.
    const std::size_t header = BankMemory::BankBytes(0);
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
        status.st_size >= off_t(header)) {
        void *mapped = mmap(nullptr, header, PROT_READ, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED) {
            const auto *memory = static_cast<const BankMemory *>(mapped);
            if (std::memcmp(memory->mark, BankMark, sizeof BankMark) == 0) {
                const std::string key(memory->key, strnlen(memory->key, KeyCapacity));
                const std::size_t end = key.find('\n');
                bank.path = path;
                bank.name = key.substr(0, end);
                bank.cards = end == std::string::npos ? std::string() : key.substr(end + 1);
                bank.programs = LockHolders(status);
                bank.age = Age(fd);
                read = true;
            }
            munmap(mapped, header);
        }
    }
    close(fd);
    return read;
}

}  // namespace

std::vector<LiveBank> LiveBanks()
{
    std::vector<LiveBank> banks;
    std::string directory, error;
    if (!BankDirectory(directory, error))
        return banks;
    DIR *folder = opendir(directory.c_str());
    if (!folder)
        return banks;
    while (const dirent *entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        // A bank being made has ".new." in its name until it is in place.
        if (!name.starts_with(FilePrefix) || name.find(".new.") != std::string_view::npos)
            continue;
        LiveBank bank;
        if (Read(directory + '/' + std::string(name), bank))
            banks.push_back(std::move(bank));
    }
    closedir(folder);
    std::sort(banks.begin(), banks.end(), [](const LiveBank &a, const LiveBank &b) { return a.path < b.path; });
    return banks;
}

}  // namespace ksim
