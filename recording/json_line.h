// One JSON object built in a fixed buffer, without allocating, so a call can
// be recorded from any thread, or a signal handler, in one write(2).
#pragma once

#include "recording/keldax_recording.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace krec {

// A byte of a name or a command line as it stands inside a JSON string:
// printable ASCII as itself (quote and backslash escaped), anything else as
// \u00XX. Writes at most 6 characters to `out`; returns how many.
int EscapeByte(unsigned char byte, char *out);

class JSONLine {
public:
    JSONLine();

    void Add(std::string_view name, std::int64_t value);
    // Bytes as a JSON string, each one taken as a Latin-1 character.
    void AddBytesAsText(std::string_view name, const char *bytes, std::size_t length);
    // Bytes as an array of numbers.
    void AddByteArray(std::string_view name, const std::uint8_t *bytes, std::size_t length);

    // The object closed and ended by a newline.
    std::string_view Finish();

private:
    void Name(std::string_view name);
    void Put(char c);
    void Put(std::string_view text);
    void PutNumber(std::int64_t value);

    // The largest line: the fixed fields, a name of MaxNameBytes escaped
    // as \u00XX each, MaxDataBytes written as "255," each.
    static constexpr std::size_t Capacity =
        512 + 6 * std::size_t(keldax::recording::MaxNameBytes) + 4 * std::size_t(keldax::recording::MaxDataBytes);

    char buffer_[Capacity];
    std::size_t length_ = 0;
    bool first_ = true;
};

}  // namespace krec
