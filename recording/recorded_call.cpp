#include "recording/recorded_call.h"

#include "recording/keldax_recording.h"

#include <algorithm>
#include <limits>

namespace ksim {

namespace rec = keldax::recording;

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
        return std::int32_t(Required(name, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max(), "a 32-bit integer"));
    }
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
        if (!line_.Has(rec::ProcessField))
            return std::nullopt;
        return std::int32_t(
            Required(rec::ProcessField, 1, std::numeric_limits<std::int32_t>::max(), "a process id (1 or more)"));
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
        const std::string *why = line_.OtherShape(name);
        return why ? " (" + *why + ")" : std::string();
    }

    const RecordingLine &line_;
    std::string problem_;
};

}  // namespace

const char *RecordedCall::Name() const
{
    return rec::Calls[kind].call.data();  // each name is a literal: ended
}

bool IsHeader(const RecordingLine &fields)
{
    return fields.Has(rec::FormatField);
}

std::string ReadHeader(const RecordingLine &fields, RecordedHeader &out)
{
    const std::string *format = fields.Text(rec::FormatField);
    if (!format || *format != rec::Format) {
        std::string why = "not a keldax recording (no \"format\":";
        why += Quoted(rec::Format);
        return why + " header)";
    }
    const std::optional<std::int64_t> version = fields.Integer(rec::VersionField);
    if (!version || *version < 1 || *version > rec::Version) {
        std::string why = "format version ";
        why += version ? std::to_string(*version) : "missing";
        why += ", this reader takes version 1";
        if (rec::Version > 1)
            why += " to " + std::to_string(rec::Version);
        return why;
    }
    FieldReader in(fields);
    out = RecordedHeader{};
    out.version = *version;
    out.pid = in.Process();
    if (fields.Has(rec::CommandField)) {
        const std::vector<std::string> *command = fields.Texts(rec::CommandField);
        if (command)
            out.command = *command;
        else if (const std::vector<std::int64_t> *empty = fields.Integers(rec::CommandField); !empty || !empty->empty())
            in.Refuse("\"command\" is not an array of strings");
    }
    out.host = in.Text(rec::HostField);
    out.date = in.Text(rec::DateField);
    out.driver = in.Text(rec::DriverField);
    if (fields.Has(rec::SimulatedField)) {
        const std::optional<std::int64_t> simulated = fields.Integer(rec::SimulatedField);
        if (!simulated || (*simulated != 0 && *simulated != 1))
            in.Refuse("\"simulated\" is not true or false");
        else
            out.simulated = *simulated == 1;
    }
    return in.Problem();
}

std::string ReadCall(const RecordingLine &fields, RecordedCall &out)
{
    const std::string *callName = fields.Text(rec::CallField);
    if (!callName)
        return "no \"call\"";
    const std::size_t kind = rec::CallIndex(*callName);
    if (kind == rec::Calls.size())
        return "unknown call \"" + *callName + "\"";
    const rec::CallFields &format = rec::Calls[kind];

    FieldReader in(fields);
    const int line = out.line;
    out = RecordedCall{};
    out.line = line;
    out.kind = kind;
    out.pid = in.Process();
    out.time = in.Time(rec::TimeField);
    out.thread = std::int32_t(
        in.Required(rec::ThreadField, 1, std::numeric_limits<std::int32_t>::max(), "a thread number (1 or more)"));
    for (const std::string_view argument : format.arguments) {
        if (argument == rec::CardField)
            out.card = in.Int32(argument);
        else if (argument == rec::PortField)
            out.port = in.Int32(argument);
        else if (argument == rec::OffsetField)
            out.offset = in.Int32(argument);
        else if (argument == rec::ValueField)
            out.value = in.Int32(argument);
        else if (argument == rec::GroupsField)
            out.groups = in.Int32(argument);
    }
    out.result = in.Int32(rec::ResultField);
    if (format.timed) {
        out.start = in.Time(rec::StartField);
        if (in.Problem().empty() && out.start > out.time)
            in.Refuse("the wait ends before it starts");
        if (out.result == 0)
            out.error = in.Int32(rec::ErrnoField);
        else if (fields.Has(rec::DataField)) {
            const std::vector<std::int64_t> *data = fields.Integers(rec::DataField);
            if (!data || data->size() != std::size_t(rec::DataBytes(out.groups)) ||
                std::any_of(data->begin(), data->end(), [](std::int64_t b) { return b < 0 || b > 0xFF; }))
                in.Refuse("\"data\" is not groups x 3 bytes");
            else
                out.data.emplace(data->begin(), data->end());
        }
    }
    if (kind == rec::CallIndex("QueryCardInfo")) {
        out.deviceId = in.OptionalInt32(rec::DeviceIdField);
        out.base = in.OptionalInt32(rec::BaseField);
        out.nameCapacity = in.OptionalInt32(rec::NameCapacityField);
        out.nameSize = in.OptionalInt32(rec::NameSizeField);
        out.name = in.Text(rec::NameField);
        if (out.name && out.name->size() > std::size_t(rec::MaxNameBytes))
            in.Refuse("\"name\" is longer than " + std::to_string(rec::MaxNameBytes) + " bytes");
    }
    return in.Problem();
}

}  // namespace ksim
