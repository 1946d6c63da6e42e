// The lines of a recording (recording/keldax_recording.h) read into checked
// values: every number within its type of keldax.h, every field the call
// needs present. Fields a reader does not know are left alone, so a newer
// recorder's file reads as far as its known fields go.
#pragma once

#include "recording/recording_line.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keldax::recording {

// A header line: the one that starts each recorded process.
struct RecordedHeader {
    std::int64_t version = 0;
    std::optional<std::int32_t> pid;  // none in a file of one process
    std::vector<std::string> command;
    std::vector<std::string> run;  // what keldax-record ran; empty when not recorded
    std::optional<std::string> host;
    std::optional<std::string> date;
    std::optional<std::string> driver;
    std::optional<bool> simulated;
    int line = 0;
};

// One driver call. Arguments a call does not take stay 0; outs it did not
// bring back (a null pointer, or another outcome) stay empty.
struct RecordedCall {
    std::size_t kind = 0;  // the call's place in keldax::recording::Calls
    std::optional<std::int32_t> pid;
    std::int64_t time = 0;   // ns, when it returned
    std::int64_t start = 0;  // ns, when a wait began
    std::int32_t thread = 0;
    std::int32_t card = 0;
    std::int32_t port = 0;
    std::int32_t offset = 0;
    std::int32_t value = 0;
    std::int32_t groups = 0;
    std::int32_t result = 0;
    std::optional<std::int32_t> error;  // errno of a wait that returned 0
    std::optional<std::int32_t> deviceId;
    std::optional<std::int32_t> base;
    std::optional<std::int32_t> nameCapacity;
    std::optional<std::int32_t> nameSize;
    std::optional<std::string> name;
    std::optional<std::vector<std::uint8_t>> data;  // groups x 3 bytes
    int line = 0;

    const char *Name() const;
};

// Whether the line is a header: it says its format.
bool IsHeader(const RecordingLine &fields);

// Each fills `out` from the line and returns what is wrong with it, empty
// when nothing is.
std::string ReadHeader(const RecordingLine &fields, RecordedHeader &out);
std::string ReadCall(const RecordingLine &fields, RecordedCall &out);

}  // namespace keldax::recording
