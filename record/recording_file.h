// The file a recorded program's driver calls go to: opened when the library
// is loaded, one header line, then one line per call, each line one write(2)
// to a file opened with O_APPEND, so lines of several threads never mix and
// a crash loses no line already written.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace krec {

class RecordingFile {
public:
    // Opens the file KELDAX_RECORD_FILE names, in the process that
    // KELDAX_RECORD_PID names (any, when unset), and writes the header. A
    // file that cannot be opened costs one line on stderr; the program
    // then runs unrecorded.
    RecordingFile();

    // False once a write failed: the recording then stops where it is.
    bool Recording() const { return fd_ >= 0 && !stopped_.load(std::memory_order_relaxed); }
    // ns since the recording began, monotonic.
    std::int64_t Now() const;
    // 1 for the first thread that asks, 2 for the next, ...
    static int ThreadNumber();
    // One write(2); the caller's errno is left as it was. The first that
    // fails, or writes only part of the line (a full disk), stops the
    // recording with one line on stderr; the program goes on unrecorded.
    void Write(std::string_view line) const;

private:
    void WriteHeader() const;

    int fd_ = -1;
    std::string path_;
    mutable std::atomic<bool> stopped_{false};
    std::int64_t origin_ = 0;
};

// The one file, set up on first use (at the latest when the library loads).
const RecordingFile &TheRecordingFile();

}  // namespace krec
