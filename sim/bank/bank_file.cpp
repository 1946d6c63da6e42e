#include "sim/bank/bank_file.h"

#include "driver/above_standard.h"
#include "sim/bank/keeper_start.h"
#include "sim/bank/bank_key.h"
#include "sim/bank/bank_lines.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <new>
#include <optional>

namespace ksim {

namespace {

// Tries before giving up when other programs keep making and removing the
// file at the same moment.
constexpr int Attempts = 8;

// What a bank's file is called while it is made, after the bank's own name.
constexpr char HalfMadeMark[] = ".new.";

// Failed: no shared bank here, the program has its own; Refused: the
// program cannot tell which bank is its own, and has none.
enum class Outcome { Done, Retry, Failed, Refused };

constexpr char BootIdFile[] = "/proc/sys/kernel/random/boot_id";

// This boot's id, or nothing with errno set when it cannot be read (no
// descriptor left, say): never taken for another boot's.
std::optional<std::string> BootId()
{
    const int fd = keldax::AboveStandard(open(BootIdFile, O_RDONLY | O_CLOEXEC));
    if (fd < 0)
        return std::nullopt;
    char text[BootIdCapacity];
    ssize_t got;
    while ((got = read(fd, text, sizeof text - 1)) < 0 && errno == EINTR) {
    }
    const int error = errno;
    close(fd);
    if (got <= 0) {
        errno = got == 0 ? ENODATA : error;
        return std::nullopt;
    }
    const std::string id(text, std::size_t(got));
    return id.substr(0, id.find('\n'));
}

std::string HashText(const std::string &text)
{
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (const unsigned char c : text)
        hash = (hash ^ c) * 0x100000001b3u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string Errno(const char *what, const std::string &path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// The user's own directory, not a link, with no access for others; `fix`
// takes group and other access away from the user's own directory.
bool SafeDirectory(const std::string &path, bool fix, std::string &error)
{
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) {
        error = Errno("cannot look at", path);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = path + " is not a directory";
        return false;
    }
    if (st.st_uid != geteuid()) {
        error = path + " belongs to uid " + std::to_string(st.st_uid);
        return false;
    }
    if ((st.st_mode & 077) != 0 && !(fix && chmod(path.c_str(), 0700) == 0)) {
        error = path + " is open to other users";
        return false;
    }
    return true;
}

BankMemory *Map(int fd)
{
    void *at = mmap(nullptr, sizeof(BankMemory), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return at == MAP_FAILED ? nullptr : static_cast<BankMemory *>(at);
}

void Drop(int fd, BankMemory *memory)
{
    if (memory)
        munmap(memory, sizeof(BankMemory));
    close(fd);
}

std::string Directory(const std::string &path)
{
    return path.substr(0, path.rfind('/'));
}

// Gives the file at `path`, open on `fd`, the space of `cards` card places
// before anything is written there: the mapping must never reach a page the
// file system has not given (that is SIGBUS). A file size limit is looked at
// first, since going past it is SIGXFSZ.
bool Reserve(int fd, const std::string &path, std::int32_t cards, std::string &error)
{
    const std::size_t bytes = BankMemory::BankBytes(cards);
    const std::string room = "no room for a bank of " + std::to_string(bytes) + " bytes in " + Directory(path);
    if (rlimit limit{}; getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                        bytes > limit.rlim_cur) {
        error = room + ": the file size limit is " + std::to_string(limit.rlim_cur) + " bytes";
        return false;
    }
    int failed;
    while ((failed = posix_fallocate(fd, 0, off_t(bytes))) == EINTR) {
    }
    if (failed != 0) {
        error = room + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

// Why the open file cannot be this bank, or "" when it can. Maps it. What
// this program fails to do (look at the file, map it, read the boot id) is
// no fault of the file: `failure` says it, and the file is left alone.
std::string Unfit(int fd, const std::string &path, const std::string &key, BankMemory *&memory,
                  std::string &failure)
{
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        failure = Errno("cannot look at", path);
        return "";
    }
    if (!S_ISREG(st.st_mode))
        return "not a plain file";
    if (st.st_uid != geteuid())
        return "it belongs to uid " + std::to_string(st.st_uid);
    if ((st.st_mode & 07777) != 0600) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return std::string("its mode is ") + mode + ", not 0600";
    }
    if (st.st_size < off_t(BankMemory::BankBytes(0)) || st.st_size > off_t(BankMemory::BankBytes(keldax::MaxCards)))
        return "its size, " + std::to_string(st.st_size) + " bytes, is no bank's";
    memory = Map(fd);
    if (!memory) {
        failure = Errno("cannot map", path);
        return "";
    }
    if (std::memcmp(memory->mark, BankMark, sizeof BankMark) != 0 || memory->size != sizeof(BankMemory))
        return "it lacks the mark of this version's banks";
    const std::optional<std::string> bootId = BootId();
    if (!bootId) {
        failure = Errno("cannot read this boot's id from", BootIdFile);
        return "";
    }
    if (*bootId != std::string(memory->bootId, strnlen(memory->bootId, BootIdCapacity)))
        return "it is left from before the machine started";
    if (key != std::string(memory->key, strnlen(memory->key, KeyCapacity)))
        return "it was made for other cards";
    if (memory->fileInode != st.st_ino)
        return "it was made as another file";
    if (memory->processShared != 1 || !BankMutexSound(memory->mutex) || !BankMutexSound(memory->keeperLease))
        return "its locks are damaged";
    BankLock lock(memory->mutex);
    // The size first: a card place past the file's end is SIGBUS.
    if (fstat(fd, &st) != 0 || st.st_size < off_t(BankMemory::BankBytes(memory->cardsMade)))
        return "it is shorter than its " + std::to_string(memory->cardsMade) + " card places";
    return memory->Damage();
}

void Copy(char *to, std::size_t capacity, const std::string &text)
{
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(to, text.data(), length);
    to[length] = '\0';
}

Outcome Create(const std::string &path, const std::string &key, const BankConfig &config,
               std::chrono::nanoseconds linger, SharedBank &bank, std::string &error)
{
    // Made whole under a name of its own, then linked in place: no program
    // ever sees a bank half made. Locked while it is made: a program that
    // can lock it finds its maker gone (RemoveHalfMade).
    const std::optional<std::string> bootId = BootId();
    if (!bootId) {
        error = Errno("cannot read this boot's id from", BootIdFile);
        return Outcome::Refused;
    }
    std::string fresh = path + HalfMadeMark + "XXXXXX";
    const int fd = keldax::AboveStandard(mkostemp(fresh.data(), O_CLOEXEC));
    if (fd < 0) {
        error = Errno("cannot create", fresh);
        return Outcome::Failed;
    }
    flock(fd, LOCK_EX);
    struct stat st{};
    BankMemory *memory = nullptr;
    if (!Reserve(fd, fresh, std::int32_t(config.cards.size()), error)) {
        unlink(fresh.c_str());
        Drop(fd, memory);
        return Outcome::Failed;
    }
    if (fchmod(fd, 0600) != 0 || fstat(fd, &st) != 0 || !(memory = Map(fd))) {
        error = Errno("cannot set up", fresh);
        unlink(fresh.c_str());
        Drop(fd, memory);
        return Outcome::Failed;
    }
    new (memory) BankMemory(true);
    Copy(memory->bootId, BootIdCapacity, *bootId);
    Copy(memory->key, KeyCapacity, key);
    memory->fileInode = st.st_ino;
    memory->lingerNs = linger.count();
    {
        BankLock lock(memory->mutex);
        memory->Install(config);
    }
    flock(fd, LOCK_SH);
    const int linked = link(fresh.c_str(), path.c_str());
    const int linkError = errno;
    unlink(fresh.c_str());
    if (linked != 0) {
        Drop(fd, memory);
        errno = linkError;
        // Another program made it first: use that one; or took this one for
        // a maker's leftover in the moment its lock changed: make another.
        if (linkError == EEXIST || linkError == ENOENT)
            return Outcome::Retry;
        error = Errno("cannot create", path);
        return Outcome::Failed;
    }
    bank = {memory, fd, path};
    StartKeeper(fd, path);
    return Outcome::Done;  // fd stays open: its lock says the bank is in use
}

Outcome Join(int fd, const std::string &path, const std::string &key, SharedBank &bank, std::string &error)
{
    while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    if (!StillNamed(fd, path)) {  // its keeper removed it meanwhile
        close(fd);
        return Outcome::Retry;
    }
    BankMemory *memory = nullptr;
    std::string failure;
    const std::string reason = Unfit(fd, path, key, memory, failure);
    if (!failure.empty()) {
        error = failure;
        Drop(fd, memory);
        return Outcome::Refused;
    }
    if (!reason.empty()) {
        SayBankLine("keldax simulator: %s cannot be used (%s); a new bank replaces it", path.c_str(),
                    reason.c_str());
        if (StillNamed(fd, path))
            unlink(path.c_str());
        Drop(fd, memory);
        return Outcome::Retry;
    }
    if (!KeeperRuns(*memory)) {
        // Its keeper was killed. Unused, it has ended; in use, it gets a new
        // keeper. A failed upgrade of the lock loses it: take it again.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (StillNamed(fd, path))
                unlink(path.c_str());
            Drop(fd, memory);
            return Outcome::Retry;
        }
        flock(fd, LOCK_SH);
        StartKeeper(fd, path);
    }
    bank = {memory, fd, path};
    return Outcome::Done;
}

// Whether an open of a bank's place failed because what is there is no
// bank of ours (another's, a link, a directory), rather than for want of
// something in this program (descriptors, memory).
bool NotOurs(int error)
{
    return error == EACCES || error == EPERM || error == ELOOP || error == EISDIR || error == ENXIO ||
           error == ENODEV || error == EOPNOTSUPP || error == ETXTBSY;
}

// Removes the files a program killed while it made the bank at `path` left:
// each is locked while its maker lives.
void RemoveHalfMade(const std::string &path)
{
    const std::string directory = Directory(path);
    const std::string prefix = path.substr(directory.size() + 1) + HalfMadeMark;
    DIR *folder = opendir(directory.c_str());
    if (!folder)
        return;
    while (const dirent *entry = readdir(folder)) {
        if (!std::string_view(entry->d_name).starts_with(prefix))
            continue;
        const std::string left = directory + "/" + entry->d_name;
        const int fd = keldax::AboveStandard(open(left.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, left))
            unlink(left.c_str());
        close(fd);
    }
    closedir(folder);
}

}  // namespace

std::int32_t CardPlacesIn(int fd)
{
    struct stat st{};
    const auto header = off_t(BankMemory::BankBytes(0));
    if (fstat(fd, &st) != 0 || st.st_size < header)
        return 0;
    return std::int32_t(std::min<off_t>((st.st_size - header) / off_t(sizeof(Card)), keldax::MaxCards));
}

bool StillNamed(int fd, const std::string &path)
{
    struct stat open{}, named{};
    return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

bool ReserveCards(const SharedBank &bank, std::int32_t cards, std::string &error)
{
    return cards <= bank.memory->cardsMade || Reserve(bank.fd, bank.path, cards, error);
}

bool BankDirectory(std::string &directory, std::string &error)
{
    std::string ignored;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && runtime[0] == '/' && SafeDirectory(runtime, false, ignored)) {
        directory = runtime;
        return true;
    }
    directory = "/tmp/keldax-sim-" + std::to_string(geteuid());
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        error = Errno("cannot create", directory);
        return false;
    }
    return SafeDirectory(directory, true, error);
}

SharedBankOpening OpenSharedBank(const std::string &name, const BankConfig &config,
                                 std::chrono::nanoseconds linger, SharedBank &bank, std::string &error)
{
    std::string directory;
    if (!CheckBankName(name, error) || !BankDirectory(directory, error))
        return SharedBankOpening::Refused;
    const std::string key = BankKey(name, config);
    if (key.size() >= std::size_t(KeyCapacity)) {
        error = "the key of these cards takes " + std::to_string(key.size()) + " bytes, more than a bank holds";
        return SharedBankOpening::Refused;
    }
    const std::string path = directory + "/keldax-sim." + name + "." + HashText(key);
    RemoveHalfMade(path);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        Outcome outcome;
        const int fd = keldax::AboveStandard(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (fd >= 0) {
            outcome = Join(fd, path, key, bank, error);
        } else if (errno == ENOENT) {
            outcome = Create(path, key, config, linger, bank, error);
        } else if (!NotOurs(errno)) {
            error = Errno("cannot open", path);
            outcome = Outcome::Refused;
        } else {
            // Not ours to open, or a link: not a bank of ours either. What
            // cannot be removed (a directory) is left, and said once.
            const std::string reason = std::strerror(errno);
            if (unlink(path.c_str()) != 0) {
                error = path + " cannot be used (" + reason + ") nor removed (" + std::strerror(errno) + ")";
                return SharedBankOpening::OwnBank;
            }
            SayBankLine("keldax simulator: %s cannot be used (%s); a new bank replaces it", path.c_str(),
                        reason.c_str());
            outcome = Outcome::Retry;
        }
        switch (outcome) {
        case Outcome::Done:
            return SharedBankOpening::Shared;
        case Outcome::Failed:
            return SharedBankOpening::OwnBank;
        case Outcome::Refused:
            return SharedBankOpening::Refused;
        case Outcome::Retry:
            break;
        }
    }
    error = path + " kept changing while this program opened it";
    return SharedBankOpening::OwnBank;
}

}  // namespace ksim
