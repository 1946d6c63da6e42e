// One JSON object on one line, its fields in the order they are added, the
// way every line of a recording, and every timed event of keldaxctl, is
// written. Strings hold bytes: every byte outside printable ASCII is
// written as \u00XX, so each character is one Latin-1 byte
// (keldax_recording.h).
#pragma once

#include "recording/keldax_recording.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keldax::recording {

// Where a line is built. A FixedLine never allocates, so a call can be
// recorded from any thread, or a signal handler, in one write(2): what
// would overrun it is cut, its closing kept. A GrowingLine holds a line of
// any length, such as a header with a whole command line.
class FixedLine {
public:
    void Put(char c);
    // The line with `closing` after it.
    std::string_view End(std::string_view closing);

private:
    // The largest call line: the fixed fields, a name of MaxNameBytes
    // escaped as \u00XX each, MaxDataBytes written as "255," each.
    static constexpr std::size_t Capacity = 512 + 6 * std::size_t(MaxNameBytes) + 4 * std::size_t(MaxDataBytes);

    char buffer_[Capacity];
    std::size_t length_ = 0;
};

class GrowingLine {
public:
    void Put(char c) { text_ += c; }
    std::string_view End(std::string_view closing);

private:
    std::string text_;
};

template <typename Storage>
class BasicJSONLine {
public:
    BasicJSONLine();

    void Add(std::string_view name, std::int64_t value);
    void AddBoolean(std::string_view name, bool value);
    // Bytes as a JSON string, each one taken as a Latin-1 character.
    void AddBytesAsText(std::string_view name, const char *bytes, std::size_t length);
    // Each as AddBytesAsText, in an array.
    void AddTextArray(std::string_view name, const std::vector<std::string_view> &texts);
    // Bytes as an array of numbers.
    void AddByteArray(std::string_view name, const std::uint8_t *bytes, std::size_t length);
    // A value already written as JSON, as it stands.
    void AddJSON(std::string_view name, std::string_view json);

    // The object closed and ended by a newline.
    std::string_view Finish();

private:
    void Name(std::string_view name);
    void Put(std::string_view text);
    void PutNumber(std::int64_t value);
    void PutText(std::string_view bytes);

    Storage storage_;
    bool first_ = true;
};

// A call's line, written without allocating.
using JSONLine = BasicJSONLine<FixedLine>;
// A line of any length.
using GrowingJSONLine = BasicJSONLine<GrowingLine>;

}  // namespace keldax::recording
