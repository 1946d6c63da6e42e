// Reads a recording (recording/keldax_recording.h) line by line and hands its
// checked headers and calls to a visitor: the replay and the summary read a
// file one way. A file that travelled reads as written: CR LF line ends and
// blank lines anywhere are taken, fields a reader does not know are left
// alone. Several processes may share a file: each starts with its own
// header (with its "pid") before its first call.
#pragma once

#include "recording/recorded_call.h"

#include <string>

namespace keldax::recording {

class RecordingVisitor {
public:
    virtual ~RecordingVisitor() = default;
    // Each returns what makes the recording unusable at that line; empty to
    // go on.
    virtual std::string Header(const RecordedHeader &header) = 0;
    virtual std::string Call(const RecordedCall &call) = 0;
};

struct RecordingEnd {
    int lines = 0;    // the number of the last line read
    int cutLine = 0;  // a last line cut short (no line end), left out; 0 if none
};

// False with a one-line `error`, "path:line: why" (or "path: why" for the
// file as a whole), when the file cannot be read or a line is wrong. A last
// line without its end is taken when it is whole and left out, named in
// `end.cutLine`, when it was cut short: the lines before it stand.
bool ReadRecording(const std::string &path, RecordingVisitor &visitor, RecordingEnd &end, std::string &error);

}  // namespace keldax::recording
