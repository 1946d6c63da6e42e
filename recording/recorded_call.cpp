#include "recording/recorded_call.h"

#include "recording/keldax_recording.h"

#include <algorithm>
#include <limits>

namespace keldax::recording {

namespace {

// A field's name in quotes. Texts are built by appending: GCC 12 warns
// falsely (-Wrestrict) on "literal" + std::string in optimised builds.
std::string Quoted(std::string_view name)
{
    std::string text = "\"";
    text += name;
    text += '"';
    return text;
}

// Reads fields of one line, keeping the first thing wrong.
class FieldReader {
public:
    explicit FieldReader(const RecordingLine &line) : line_(line) {}

    // A field the line must have, from `lowest` to `highest`.
    std::int64_t Required(std::string_view name, std::int64_t lowest, std::int64_t highest, const char *what)
    {
        // Integer gives nothing both for an absent field and for one of another kind. Has tells
        // them apart in the message: "x" is missing: it must be a 32-bit integer, or "x" is not a
        // 32-bit integer.
        const std::optional<std::int64_t> value = line_.Integer(name);
        if (!value || *value < lowest || *value > highest) {
            std::string why = Quoted(name);
            why += line_.Has(name) ? " is not " : " is missing: it must be ";
            Refuse(why + what + Shape(name));
            return 0;
        }
        return *value;
    }
    std::int32_t Int32(std::string_view name)
    {
        // The limits passed to Required are those of the type, so the narrowing cast cannot change
        // the value.
        return std::int32_t(Required(name, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max(), "a 32-bit integer"));
    }
    // Absent is allowed here, but a field that is present and bad is still refused, and then reads
    // as 0 rather than as empty.
    std::optional<std::int32_t> OptionalInt32(std::string_view name)
    {
        return line_.Has(name) ? std::optional(Int32(name)) : std::nullopt;
    }
    std::int64_t Time(std::string_view name)
    {
        return Required(name, 0, std::numeric_limits<std::int64_t>::max(), "a time in ns (0 or more)");
    }
    std::optional<std::int32_t> Process()
    {
        if (!line_.Has(ProcessField))
            return std::nullopt;
        return std::int32_t(
            Required(ProcessField, 1, std::numeric_limits<std::int32_t>::max(), "a process id (1 or more)"));
    }
    std::optional<std::string> Text(std::string_view name)
    {
        if (!line_.Has(name))
            return std::nullopt;
        const std::string *text = line_.Text(name);
        if (!text) {
            Refuse(Quoted(name) + " is not a string" + Shape(name));
            return std::nullopt;
        }
        return *text;
    }
    // Later complaints may only follow from the first: a bad group count reads as 0, which can
    // make correct data look the wrong size.
    void Refuse(const std::string &why)
    {
        if (problem_.empty())
            problem_ = why;
    }
    const std::string &Problem() const { return problem_; }

private:
    // Why a value is of no shape the recorder writes, when that is so.
    std::string Shape(std::string_view name) const
    {
        // Only a value held as Other carries a reason. A string where a number is due gets no such
        // addition.
        const std::string *why = line_.OtherShape(name);
        return why ? " (" + *why + ")" : std::string();
    }

    // Held by reference, so the line must outlive the reader and must not be parsed anew
    // meanwhile.
    const RecordingLine &line_;
    std::string problem_;
};

}  // namespace

// Needs a kind below Calls.size(), which ReadCall makes sure of before it stores one.
const char *RecordedCall::Name() const
{
    return Calls[kind].call.data();  // each name is a literal: ended
}

bool IsHeader(const RecordingLine &fields)
{
    return fields.Has(FormatField);
}

std::string ReadHeader(const RecordingLine &fields, RecordedHeader &out)
{
    const std::string *format = fields.Text(FormatField);
    if (!format || *format != Format) {
        std::string why = "not a keldax recording (no \"format\":";
        why += Quoted(Format);
        return why + " header)";
    }
    const std::optional<std::int64_t> version = fields.Integer(VersionField);
    if (!version || *version < 1 || *version > Version) {
        std::string why = "format version ";
        why += version ? std::to_string(*version) : "missing";
        why += ", this reader takes version 1";
        if (Version > 1)
            why += " to " + std::to_string(Version);
        return why;
    }
    FieldReader in(fields);
    out = RecordedHeader{};
    out.version = *version;
    out.pid = in.Process();
    // An array of strings; [] reads as an empty array of numbers.
    for (const auto &[field, texts] : {std::pair(CommandField, &out.command), std::pair(RunField, &out.run)}) {
        if (!fields.Has(field))
            continue;
        if (const std::vector<std::string> *given = fields.Texts(field))
            *texts = *given;
        else if (const std::vector<std::int64_t> *empty = fields.Integers(field); !empty || !empty->empty())
            in.Refuse(Quoted(field) + " is not an array of strings");
    }
    out.host = in.Text(HostField);
    out.date = in.Text(DateField);
    out.driver = in.Text(DriverField);
    if (fields.Has(SimulatedField)) {
        const std::optional<std::int64_t> simulated = fields.Integer(SimulatedField);
        if (!simulated || (*simulated != 0 && *simulated != 1))
            in.Refuse("\"simulated\" is not true or false");
        else
            out.simulated = *simulated == 1;
    }
    return in.Problem();
}

std::string ReadCall(const RecordingLine &fields, RecordedCall &out)
{
    const std::string *callName = fields.Text(CallField);
    if (!callName)
        return "no \"call\"";
    // An unknown name comes back as Calls.size(), one past the last entry, and must be caught
    // before Calls is indexed with it.
    const std::size_t kind = CallIndex(*callName);
    if (kind == Calls.size())
        return "unknown call \"" + *callName + "\"";
    const CallFields &format = Calls[kind];

    FieldReader in(fields);
    // The caller sets the line number beforehand, so it is carried across the reset.
    const int line = out.line;
    out = RecordedCall{};
    out.line = line;
    out.kind = kind;
    out.pid = in.Process();
    out.time = in.Time(TimeField);
    out.thread = std::int32_t(
        in.Required(ThreadField, 1, std::numeric_limits<std::int32_t>::max(), "a thread number (1 or more)"));
    // Only arguments listed for this call are required. The group count must be read here, before
    // the data is measured against it below.
    for (const std::string_view argument : format.arguments) {
        if (argument == CardField)
            out.card = in.Int32(argument);
        else if (argument == PortField)
            out.port = in.Int32(argument);
        else if (argument == OffsetField)
            out.offset = in.Int32(argument);
        else if (argument == ValueField)
            out.value = in.Int32(argument);
        else if (argument == GroupsField)
            out.groups = in.Int32(argument);
    }
    out.result = in.Int32(ResultField);
    if (format.timed) {
        out.start = in.Time(StartField);
        // Equal times pass: a wait may end in the nanosecond it began.
        if (in.Problem().empty() && out.start > out.time)
            in.Refuse("the wait ends before it starts");
        // A wait with result 0 must say its errno. With any other result the data may be absent,
        // but if present it has to be right.
        if (out.result == 0)
            out.error = in.Int32(ErrnoField);
        else if (fields.Has(DataField)) {
            // Each entry must fit a byte before the copy narrows it. With 2 groups the array must
            // hold 6 numbers from 0 to 255, so five numbers or a 256 are refused.
            const std::vector<std::int64_t> *data = fields.Integers(DataField);
            if (!data || data->size() != std::size_t(DataBytes(out.groups)) ||
                std::any_of(data->begin(), data->end(), [](std::int64_t b) { return b < 0 || b > 0xFF; }))
                in.Refuse("\"data\" is not groups x 3 bytes");
            else
                out.data.emplace(data->begin(), data->end());
        }
    }
    if (kind == CallIndex("QueryCardInfo")) {
        out.deviceId = in.OptionalInt32(DeviceIdField);
        out.base = in.OptionalInt32(BaseField);
        out.nameCapacity = in.OptionalInt32(NameCapacityField);
        out.nameSize = in.OptionalInt32(NameSizeField);
        out.name = in.Text(NameField);
        // The size counts bytes, which here equals characters, since parsing stores each one as a
        // single Latin-1 byte.
        if (out.name && out.name->size() > std::size_t(MaxNameBytes))
            in.Refuse("\"name\" is longer than " + std::to_string(MaxNameBytes) + " bytes");
    }
    return in.Problem();
}

}  // namespace keldax::recording
