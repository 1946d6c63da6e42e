// The file a recorded program's driver calls go to: opened when the library
// is loaded, one header line at the process's first call, then one line per
// call, each line one write(2) to a file opened with O_APPEND, so lines of
// several threads, and of several processes sharing the file, never mix,
// and a crash loses no line already written. keldax-record hands every
// process the one descriptor it made (a file of no name that takes FILE's
// place at the first line); each process only appends.
#pragma once

#include "driver/driver_identity.h"
#include "recording/keldax_recording.h"
#include "runner/report_channel.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace krec {

class RecordingFile {
public:
    // Opens the file KELDAX_RECORD_FILE names, or takes the descriptor
    // KELDAX_RECORD_DESCRIPTOR names, in the process that KELDAX_RECORD_PID
    // names (any, when unset). A file that cannot be
    // opened costs one line on stderr; the program then runs unrecorded.
    RecordingFile();

    // False once a write failed: the recording then stops where it is.
    bool Recording() const { return fd_ >= 0 && !stopped_.load(std::memory_order_relaxed); }
    // This process's id, for every line.
    pid_t Process() const { return pid_; }
    // ns since this process's recording began, monotonic.
    std::int64_t Now() const;
    // 1 for the first thread of this process that asks, 2 for the next, ...
    static int ThreadNumber();
    // One write(2); the caller's errno is left as it was. The first that
    // fails, or writes only part of the line (a full disk), stops the
    // recording with one line on stderr (said by keldax-record, once for
    // all processes); the program goes on unrecorded.
    void Write(std::string_view line);
    // The process's first line: the format, its id, the command line, the
    // host, the date and the driver library behind the recorder. Written
    // once per process, before any of its calls; later calls return at once.
    void WriteHeaderOnce(const keldax::DriverIdentity &driver);
    // Tells keldax-record why the program's driver library cannot serve.
    void ReportRefusedDriver(std::string_view why) const { reports_.Send(keldax::recording::RefusedDriverReport, why); }

private:
    void WriteHeader(const keldax::DriverIdentity &driver);
    // Around a fork without exec. The child is a process of its own: it
    // records from its own start (header, time, threads) when every process
    // records, else not at all.
    static void BeforeFork();
    static void AfterForkInParent();
    static void AfterForkInChild();

    int fd_ = -1;
    bool followForks_ = false;
    std::string path_;
    keldax::ReportChannel reports_{keldax::recording::ReportVariable};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> headerWritten_{false};
    std::mutex headerMutex_;
    pid_t pid_ = 0;
    std::int64_t origin_ = 0;
};

// The one file, set up on first use (at the latest when the library loads).
RecordingFile &TheRecordingFile();

}  // namespace krec
