// One line of a recording (recording/keldax_recording.h) as a flat JSON object:
// the only shapes the recorder writes are integers, true and false (held as
// 1 and 0), strings and arrays of integers or strings. Any other JSON value
// (a newer recorder's field) is held as Other, which no accessor returns;
// what is not JSON is refused with a reason; no input crashes it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keldax::recording {

struct JSONField {
    enum class Kind { Integer, Text, IntegerArray, TextArray, Other };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    std::string text;  // Latin-1 bytes: every character was U+0000..U+00FF; for Other, why
    std::vector<std::int64_t> integers;
    std::vector<std::string> texts;
};

class RecordingLine {
public:
    // False with `error` set when the line is not such an object.
    bool Parse(std::string_view line, std::string &error);

    bool Has(std::string_view name) const { return fields_.count(std::string(name)) != 0; }
    // The field if present and of that kind.
    std::optional<std::int64_t> Integer(std::string_view name) const;
    const std::string *Text(std::string_view name) const;
    const std::vector<std::int64_t> *Integers(std::string_view name) const;
    const std::vector<std::string> *Texts(std::string_view name) const;
    // For a field of no shape the recorder writes: why it is none.
    const std::string *OtherShape(std::string_view name) const;

private:
    const JSONField *Find(std::string_view name, JSONField::Kind kind) const;

    std::map<std::string, JSONField, std::less<>> fields_;
};

}  // namespace keldax::recording
