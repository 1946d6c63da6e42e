// The file keldax-record's -o names, touched only when something is
// recorded: a regular file (or none) is recorded into a file of no name
// beside it, which replaces it at the first recorded line; an existing
// file is left exactly as it was when nothing is recorded. A device or a
// FIFO is written where it is; a FIFO that nothing reads is refused at
// once, not waited for.
#pragma once

#include <string>

namespace krec {

class RecordingTarget {
public:
    // `path` absolute; Open() says whether it can be recorded into, with
    // one line's `Error()` when not.
    explicit RecordingTarget(std::string path);
    ~RecordingTarget();
    RecordingTarget(const RecordingTarget &) = delete;
    RecordingTarget &operator=(const RecordingTarget &) = delete;

    bool Open() const { return fd_ >= 0; }
    const std::string &Error() const { return error_; }
    // Whether the path could not be opened because it is a FIFO nothing
    // reads: refused, not run unrecorded.
    bool UnreadFIFO() const { return unreadFIFO_; }
    // The descriptor the recorded processes append to (O_APPEND).
    int Descriptor() const { return fd_; }
    // The first line is recorded: the file takes the path (once). False,
    // with `Error()`, when it could not.
    bool Publish();
    // Whether a whole line was recorded (a FIFO or device: whether it is one).
    bool HoldsLines() const;

private:
    const std::string path_;
    std::string temporary_;  // a named stand-in where files of no name cannot be made
    int fd_ = -1;
    bool published_ = false;
    bool unreadFIFO_ = false;
    std::string error_;
};

}  // namespace krec
