#include "record/recording_file.h"

#include "recording/keldax_recording.h"
#include "driver/keldax_text.h"
#include "recording/json_line.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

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

// A JSON string of bytes, as JSONLine writes them, for the header.
void AppendText(std::string &out, std::string_view bytes)
{
    out += '"';
    for (const char c : bytes) {
        char escaped[6];
        out.append(escaped, std::size_t(EscapeByte(static_cast<unsigned char>(c), escaped)));
    }
    out += '"';
}

void AppendField(std::string &out, std::string_view name)
{
    if (out.size() > 1)
        out += ',';
    out += '"';
    out += name;
    out += "\":";
}

}  // namespace

RecordingFile::RecordingFile() : pid_(getpid()), origin_(MonotonicNs())
{
    const char *path = std::getenv(keldax::recording::FileVariable);
    const char *only = OnlyRecordingProcess();
    if (!path || !*path || (only && std::strtol(only, nullptr, 10) != long(pid_)))
        return;
    path_ = path;
    followForks_ = !only;
    fd_ = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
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
    std::string header = "{";
    AppendField(header, rec::FormatField);
    AppendText(header, rec::Format);
    AppendField(header, rec::VersionField);
    header += std::to_string(rec::Version);
    AppendField(header, rec::ProcessField);
    header += std::to_string(pid_);

    // The command line: NUL-separated arguments.
    AppendField(header, rec::CommandField);
    header += '[';
    const std::string command = ReadWholeFile("/proc/self/cmdline");
    std::size_t at = 0;
    while (at < command.size()) {
        const std::size_t end = std::min(command.find('\0', at), command.size());
        if (at > 0)
            header += ',';
        AppendText(header, std::string_view(command).substr(at, end - at));
        at = end + 1;
    }
    header += ']';

    char host[256] = {};
    gethostname(host, sizeof host - 1);
    AppendField(header, rec::HostField);
    AppendText(header, host);

    char date[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    AppendField(header, rec::DateField);
    AppendText(header, date);

    AppendField(header, rec::DriverField);
    AppendText(header, driver.path);
    AppendField(header, rec::SimulatedField);
    header += driver.simulated ? "true" : "false";
    header += "}\n";
    Write(header);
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
