#include "record/recording_file.h"

#include "driver/above_standard.h"
#include "driver/keldax_digits.h"
#include "driver/keldax_text.h"
#include "recording/json_line.h"
#include "recording/keldax_recording.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace krec {

namespace {

std::int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The one process that records, when keldax-record names one: its
// children inherit LD_PRELOAD but are not part of the recording.
const char *OnlyRecordingProcess()
{
    const char *pid = std::getenv(keldax::recording::ProcessVariable);
    return pid && *pid ? pid : nullptr;
}

// Whether `only`, digits and nothing else, names `pid`.
bool NamesProcess(const char *only, pid_t pid)
{
    const std::optional<std::uint64_t> named =
        keldax::ReadDigits(std::string_view(only), 10, std::uint64_t(std::numeric_limits<pid_t>::max()));
    return named == std::uint64_t(pid);
}

// Thread numbers start again at 1 in each process: a thread takes a new
// number when a fork has made it the first thread of a new process.
std::atomic<int> processGeneration{0};
std::atomic<int> nextThread{1};

std::string ReadWholeFile(const char *path)
{
    std::string bytes;
    if (FILE *file = std::fopen(path, "rb")) {
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.append(chunk, n);
        std::fclose(file);
    }
    return bytes;
}

// NUL-separated arguments, as /proc/PID/cmdline holds them.
std::vector<std::string_view> Arguments(std::string_view text)
{
    std::vector<std::string_view> arguments;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        arguments.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return arguments;
}

}  // namespace

RecordingFile::RecordingFile() : pid_(getpid()), origin_(MonotonicNs())
{
    const char *path = std::getenv(keldax::recording::FileVariable);
    const char *only = OnlyRecordingProcess();
    if (!path || !*path || (only && !NamesProcess(only, pid_)))
        return;
    path_ = path;
    followForks_ = !only;
    struct stat status {};
    const std::optional<int> given =
        keldax::AddressedDescriptor(std::getenv(keldax::recording::FileDescriptorVariable), status);
    fd_ = given ? fcntl(*given, F_DUPFD_CLOEXEC, keldax::FirstFreeDescriptor)
                : keldax::AboveStandard(open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd_ < 0) {
        std::fprintf(stderr, "keldax-record: cannot open %s (%s); the program runs unrecorded\n", keldax::PrintableText(path).c_str(),
                     std::strerror(errno));
        return;
    }
    pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
}

// No thread is writing the header while the process forks, so the child
// finds the lock free and the header whole or not begun.
void RecordingFile::BeforeFork()
{
    TheRecordingFile().headerMutex_.lock();
}

void RecordingFile::AfterForkInParent()
{
    TheRecordingFile().headerMutex_.unlock();
}

void RecordingFile::AfterForkInChild()
{
    RecordingFile &file = TheRecordingFile();
    file.headerMutex_.unlock();
    if (!file.followForks_) {
        close(file.fd_);
        file.fd_ = -1;
        return;
    }
    file.pid_ = getpid();
    file.origin_ = MonotonicNs();
    file.headerWritten_.store(false);
    nextThread.store(1);
    processGeneration.fetch_add(1);
}

void RecordingFile::WriteHeaderOnce(const keldax::DriverIdentity &driver)
{
    if (headerWritten_.load(std::memory_order_acquire))
        return;
    const std::lock_guard<std::mutex> lock(headerMutex_);
    if (headerWritten_.load(std::memory_order_relaxed))
        return;
    WriteHeader(driver);
    reports_.Send(keldax::recording::FirstCallReport);
    headerWritten_.store(true, std::memory_order_release);
}

void RecordingFile::WriteHeader(const keldax::DriverIdentity &driver)
{
    namespace rec = keldax::recording;
    rec::GrowingJSONLine header;
    header.AddBytesAsText(rec::FormatField, rec::Format.data(), rec::Format.size());
    header.Add(rec::VersionField, rec::Version);
    header.Add(rec::ProcessField, pid_);

    const std::string command = ReadWholeFile("/proc/self/cmdline");
    header.AddTextArray(rec::CommandField, Arguments(command));
    // What keldax-record ran, which with -f may be a script that itself
    // calls no driver; the file is read anew, from its start, through its
    // own path.
    struct stat status {};
    if (const std::optional<int> run = keldax::AddressedDescriptor(std::getenv(rec::RunVariable), status);
        run && S_ISREG(status.st_mode)) {
        const std::string ran = ReadWholeFile(("/proc/self/fd/" + std::to_string(*run)).c_str());
        header.AddTextArray(rec::RunField, Arguments(ran));
    }

    char host[256] = {};
    gethostname(host, sizeof host - 1);
    header.AddBytesAsText(rec::HostField, host, std::strlen(host));

    char date[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const std::size_t dateLength = std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    header.AddBytesAsText(rec::DateField, date, dateLength);

    header.AddBytesAsText(rec::DriverField, driver.path.data(), driver.path.size());
    header.AddBoolean(rec::SimulatedField, driver.simulated);
    Write(header.Finish());
}

std::int64_t RecordingFile::Now() const
{
    return MonotonicNs() - origin_;
}

int RecordingFile::ThreadNumber()
{
    thread_local int generation = -1;
    thread_local int number = 0;
    const int current = processGeneration.load(std::memory_order_relaxed);
    if (generation != current) {
        generation = current;
        number = nextThread.fetch_add(1, std::memory_order_relaxed);
    }
    return number;
}

void RecordingFile::Write(std::string_view line)
{
    if (!Recording())
        return;
    const int saved = errno;
    // A line written in part (a full disk) goes on with its rest, which
    // tells why it cannot when it cannot; the file then ends mid-line, which
    // a replay drops.
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = write(fd_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const char *reason = written < 0 ? std::strerror(errno) : "nothing written";
            if (!stopped_.exchange(true) && !reports_.Send(keldax::recording::StoppedReport, reason))
                std::fprintf(stderr, "keldax-record: recording to %s stopped: %s; the program goes on unrecorded\n",
                             keldax::PrintableText(path_).c_str(), reason);
            break;
        }
        rest.remove_prefix(std::size_t(written));
    }
    errno = saved;
}

RecordingFile &TheRecordingFile()
{
    static RecordingFile file;
    return file;
}

namespace {

// The clock starts, and the file is opened, when the library loads.
[[gnu::constructor]] void StartRecording()
{
    TheRecordingFile();
}

}  // namespace

}  // namespace krec
