#include "record/recording_file.h"

#include "driver/keldax_recording.h"
#include "record/json_line.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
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

// Whether this process is the one keldax-record started: its children
// inherit LD_PRELOAD but are not part of the recording.
bool ThisProcessRecords()
{
    const char *pid = std::getenv(keldax::recording::ProcessVariable);
    return !pid || !*pid || std::strtol(pid, nullptr, 10) == long(getpid());
}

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

RecordingFile::RecordingFile() : origin_(MonotonicNs())
{
    const char *path = std::getenv(keldax::recording::FileVariable);
    if (!path || !*path || !ThisProcessRecords())
        return;
    path_ = path;
    fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        std::fprintf(stderr, "keldax-record: cannot open %s (%s); the program runs unrecorded\n", path,
                     std::strerror(errno));
        return;
    }
    WriteHeader();
}

void RecordingFile::WriteHeader() const
{
    namespace rec = keldax::recording;
    std::string header = "{";
    AppendField(header, rec::FormatField);
    AppendText(header, rec::Format);
    AppendField(header, rec::VersionField);
    header += std::to_string(rec::Version);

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
    header += "}\n";
    Write(header);
}

std::int64_t RecordingFile::Now() const
{
    return MonotonicNs() - origin_;
}

int RecordingFile::ThreadNumber()
{
    static std::atomic<int> next{1};
    thread_local const int number = next.fetch_add(1, std::memory_order_relaxed);
    return number;
}

void RecordingFile::Write(std::string_view line) const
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
            if (!stopped_.exchange(true))
                std::fprintf(stderr, "keldax-record: recording to %s stopped: %s; the program goes on unrecorded\n",
                             path_.c_str(), written < 0 ? std::strerror(errno) : "nothing written");
            break;
        }
        rest.remove_prefix(std::size_t(written));
    }
    errno = saved;
}

const RecordingFile &TheRecordingFile()
{
    static const RecordingFile file;
    return file;
}

namespace {

// The clock starts, and the header is written, when the library loads.
[[gnu::constructor]] void StartRecording()
{
    TheRecordingFile();
}

}  // namespace

}  // namespace krec
