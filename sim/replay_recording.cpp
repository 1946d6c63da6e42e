#include "sim/replay_recording.h"

#include "driver/keldax_limits.h"
#include "driver/keldax_recording.h"
#include "driver/keldax_registers.h"
#include "sim/recording_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace ksim {

namespace rec = keldax::recording;

namespace {

constexpr int MaxGroups = 5;

bool ReadFile(const std::string &path, std::string &bytes, std::string &error)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        error = path + ": cannot be read";
    return !failed;
}

// A field's name in quotes. Texts are built by appending: GCC 12 warns
// falsely (-Wrestrict) on "literal" + std::string in optimised builds.
std::string Quoted(std::string_view name)
{
    std::string text = "\"";
    text += name;
    text += '"';
    return text;
}

// The fields of one call line, checked against what the recorder writes.
class CallLine {
public:
    explicit CallLine(const RecordingLine &line) : line_(line) {}

    // A field every line of this call has, in 32 bits.
    std::int32_t Required(std::string_view name)
    {
        return Bounded(name, line_.Integer(name), std::numeric_limits<std::int32_t>::min());
    }
    std::optional<std::int32_t> Optional(std::string_view name)
    {
        if (!line_.Has(name))
            return std::nullopt;
        return Required(name);
    }
    std::int64_t Time(std::string_view name)
    {
        const std::optional<std::int64_t> value = line_.Integer(name);
        if (!value || *value < 0)
            Refuse(Quoted(name) + " is not a time in ns");
        return value.value_or(0);
    }
    void Refuse(const std::string &why)
    {
        if (problem_.empty())
            problem_ = why;
    }
    const std::string &Problem() const { return problem_; }

private:
    std::int32_t Bounded(std::string_view name, std::optional<std::int64_t> value, std::int64_t lowest)
    {
        if (!value || *value < lowest || *value > std::numeric_limits<std::int32_t>::max()) {
            Refuse(Quoted(name) + " is missing or not a 32-bit integer");
            return 0;
        }
        return std::int32_t(*value);
    }

    const RecordingLine &line_;
    std::string problem_;
};

// Which fields a call's line may have: its own, with time, thread and name.
std::vector<std::string_view> KnownFields(const rec::CallFields &call)
{
    std::vector<std::string_view> known{rec::TimeField, rec::ProcessField, rec::ThreadField, rec::CallField, rec::ResultField};
    if (call.timed)
        known.push_back(rec::StartField);
    for (const std::string_view field : call.arguments)
        if (!field.empty())
            known.push_back(field);
    for (const std::string_view field : call.after)
        if (!field.empty())
            known.push_back(field);
    return known;
}

std::string CheckHeader(const RecordingLine &line)
{
    const std::string *format = line.Text(rec::FormatField);
    if (!format || *format != rec::Format) {
        std::string why = "not a keldax recording (no \"format\":";
        why += Quoted(rec::Format);
        return why + " header)";
    }
    const std::optional<std::int64_t> version = line.Integer(rec::VersionField);
    if (!version || *version < 1 || *version > rec::Version) {
        std::string why = "format version ";
        why += version ? std::to_string(*version) : "missing";
        return why + ", this simulator replays version " + std::to_string(rec::Version);
    }
    return {};
}

// Adds one call line to the recording; returns what is wrong with it.
std::string AddCall(const RecordingLine &fields, int lineNumber, Recording &recording)
{
    const std::string *callName = fields.Text(rec::CallField);
    if (!callName)
        return "no \"call\"";
    const std::string &call = *callName;
    const rec::CallFields *format = rec::FindCall(call);
    if (!format)
        return "unknown call \"" + call + "\"";
    if (const std::optional<std::string> unknown = fields.UnknownField(KnownFields(*format)))
        return "unknown field \"" + *unknown + "\" in " + call;

    CallLine line(fields);
    const std::int64_t end = line.Time(rec::TimeField);
    line.Required(rec::ThreadField);
    const std::int32_t result = line.Required(rec::ResultField);

    if (call == "GetNumCards") {
        if (!recording.cardCount)
            recording.cardCount = result;
    } else if (call == "QueryCardInfo") {
        const std::int32_t card = line.Required(rec::CardField);
        RecordedCard info{result, line.Optional(rec::DeviceIdField).value_or(0),
                          line.Optional(rec::BaseField).value_or(0), line.Optional(rec::NameCapacityField),
                          line.Optional(rec::NameSizeField), {}};
        if (fields.Has(rec::NameField)) {
            const std::string *name = fields.Text(rec::NameField);
            if (!name || name->size() > std::size_t(rec::MaxNameBytes))
                line.Refuse("\"name\" is not a string of at most " + std::to_string(rec::MaxNameBytes) + " bytes");
            else
                info.name = *name;
        }
        if (line.Problem().empty() && card >= 0 && card < keldax::MaxCards)
            recording.cards.try_emplace(card, std::move(info));
    } else if (call == "COSWaitForIRQ") {
        const std::int64_t start = line.Time(rec::StartField);
        RecordedWait wait;
        const std::int32_t card = line.Required(rec::CardField);
        wait.groups = line.Required(rec::GroupsField);
        wait.result = result;
        wait.duration = std::chrono::nanoseconds(std::max<std::int64_t>(end - start, 0));
        wait.line = lineNumber;
        if (start > end)
            line.Refuse("the wait ends before it starts");
        if (result == 0) {
            wait.error = line.Required(rec::ErrnoField);
        } else if (fields.Has(rec::DataField)) {
            const std::vector<std::int64_t> *data = fields.Integers(rec::DataField);
            if (!data || data->size() != std::size_t(rec::DataBytes(wait.groups)) ||
                std::any_of(data->begin(), data->end(), [](std::int64_t b) { return b < 0 || b > 0xFF; }))
                line.Refuse("\"data\" is not groups x 3 bytes");
            else
                wait.data.assign(data->begin(), data->end());
        }
        recording.waits[card].push_back(std::move(wait));
    } else if (call == "AbortRequest") {
        line.Required(rec::CardField);  // answered by the replayed card itself
    } else {
        RecordedAccess access{call, line.Required(format->arguments[0]),
                              format->OnPort() ? 0 : line.Required(rec::OffsetField),
                              format->Writes() ? line.Required(rec::ValueField) : 0, result, lineNumber};
        if (format->Writes())
            recording.writes.push_back(std::move(access));
        else
            recording.reads[{access.function, access.target, access.offset}].push_back(std::move(access));
    }
    return line.Problem();
}

}  // namespace

bool LoadRecording(const std::string &path, Recording &recording, std::string &error)
{
    std::string bytes;
    if (!ReadFile(path, bytes, error))
        return false;
    recording = Recording{};
    std::size_t at = 0;
    int lineNumber = 0;
    RecordingLine fields;
    do {
        ++lineNumber;
        const std::size_t end = bytes.find('\n', at);
        auto fail = [&](const std::string &why) {
            error = path + ":" + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        if (end == std::string::npos && lineNumber > 1) {
            // What a full disk or a kill leaves: every line before it stands.
            recording.cutLine = lineNumber;
            break;
        }
        if (end == std::string::npos)
            return fail(at == 0 ? "empty, not a recording" : "cut short (no line end): the recording was truncated");
        std::string parseError;
        if (!fields.Parse(std::string_view(bytes).substr(at, end - at), parseError))
            return fail("not JSON Lines: " + parseError);
        const std::string problem = lineNumber == 1 ? CheckHeader(fields) : AddCall(fields, lineNumber, recording);
        if (!problem.empty())
            return fail(problem);
        at = end + 1;
    } while (at < bytes.size());
    return true;
}

BankConfig Recording::Bank() const
{
    BankConfig bank;
    std::int32_t count = cardCount.value_or(cards.empty() ? 0 : cards.rbegin()->first + 1);
    count = std::clamp(count, 0, keldax::MaxCards);
    for (std::int32_t number = 0; number < count; ++number) {
        CardConfig card;
        if (const auto info = cards.find(number); info != cards.end()) {
            card.base = info->second.base;
            card.name = info->second.name;
        }
        // Groups for waits answered as the simulator would, after a divergence.
        if (const auto recorded = waits.find(number); recorded != waits.end())
            for (const RecordedWait &wait : recorded->second)
                card.groups = std::max(card.groups, std::clamp(wait.groups, 0, MaxGroups));
        bank.cards.push_back(std::move(card));
    }
    if (const auto system = reads.find({"InPortB", keldax::SystemPort, 0}); system != reads.end())
        bank.legacyDriverPresent = system->second.front().result != keldax::LegacyDriverAbsent;
    return bank;
}

}  // namespace ksim
