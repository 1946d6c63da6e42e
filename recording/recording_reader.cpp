/*
 * Reads a recording from start to end and passes each header and call to a visitor once it has
 * been checked. ReadRecording takes lines from a LineSource, parses them into one reused
 * RecordingLine, and sends each through ReadHeader or ReadCall. Processes then checks that calls
 * belong to a process whose header came earlier. The first problem, the visitor's own included,
 * ends the reading with the line's number. The visitor is called as lines arrive, so by the time
 * an error is returned it may already have seen the lines before it.
 */
#include "recording/recording_reader.h"

#include "recording/keldax_recording.h"
#include "recording/line_source.h"

#include <algorithm>
#include <optional>
#include <set>

namespace keldax::recording {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";  // UTF-8's
constexpr std::string_view GzipMagic = "\x1F\x8B";

// True for an empty line as well, since all_of holds over nothing.
bool Blank(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string ProcessName(std::optional<std::int32_t> pid)
{
    // Both callers get here only with a pid present; the 0 merely avoids reading an empty
    // optional.
    return "process " + std::to_string(pid.value_or(0));
}

// The processes a file holds so far, by their headers.
class Processes {
public:
    std::string AddHeader(const RecordedHeader &header)
    {
        // Several headers are allowed only if each has a pid, the first included, as otherwise a
        // call could not be matched to its process.
        if (first_ && (!first_->has_value() || !header.pid))
            return "a second header, and not one of another process (each needs its own \"pid\")";
        if (!seen_.insert(header.pid).second)
            return "a second header for " + ProcessName(header.pid);
        if (!first_)
            first_ = header.pid;
        return {};
    }
    std::string CheckCall(const RecordedCall &call) const
    {
        // A missing pid is a key like any other: after a single header without one, calls without
        // one match it, and a call with pid 7 is refused.
        if (seen_.count(call.pid) != 0)
            return {};
        if (!call.pid)
            return "no \"pid\" on a call in a file whose header has one";
        return ProcessName(call.pid) + " has no header line before its first call";
    }
    bool Any() const { return first_.has_value(); }

private:
    // The outer optional says whether a header was seen, the inner one whether it had a pid.
    std::optional<std::optional<std::int32_t>> first_;  // the first header's pid, once there is one
    std::set<std::optional<std::int32_t>> seen_;
};

}  // namespace

bool ReadRecording(const std::string &path, RecordingVisitor &visitor, RecordingEnd &end, std::string &error)
{
    LineSource source;
    if (!source.Open(path, error))
        return false;
    end = RecordingEnd{};
    Processes processes;
    RecordingLine fields;
    std::string text;
    bool ended = true;
    std::size_t bytes = 0;
    for (;;) {
        auto fail = [&](const std::string &why) {
            error = path + ":" + std::to_string(end.lines) + ": " + why;
            return false;
        };
        std::string readError;
        const LineSource::Got got = source.Next(text, ended, MaxLineBytes, readError);
        if (got == LineSource::Got::End)
            break;
        // Counted before the failure check, so an error while reading names the line that could
        // not be read.
        ++end.lines;
        if (got == LineSource::Got::Failed)
            return fail(readError);
        // Only tells an empty file from one of blank lines: a lone line end already counts 1.
        bytes += text.size() + (ended ? 1 : 0);
        std::string_view line = text;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (end.lines == 1) {
            // Compressed data would otherwise fail as bad JSON, which says little about the cause.
            // A line shorter than the mark simply compares unequal.
            if (line.substr(0, GzipMagic.size()) == GzipMagic) {
                error = path + ": gzip-compressed: gunzip it first";
                return false;
            }
            // Editors on some systems start a text file with one.
            if (line.substr(0, ByteOrderMark.size()) == ByteOrderMark)
                line.remove_prefix(ByteOrderMark.size());
        }
        if (Blank(line))
            continue;
        std::string problem;
        if (!fields.Parse(line, problem)) {
            // A bad line that has its end is an error. Without an end it must be the last, and
            // once a header was accepted it is left out as cut short. An unended line that parses
            // is handled like the others.
            if (ended)
                return fail("not JSON Lines: " + problem);
            if (!processes.Any())
                return fail("no line end, and not a whole JSON object: cut short, or not a recording");
            // What a full disk or a kill leaves: every line before it stands.
            end.cutLine = end.lines;
            break;
        }
        if (IsHeader(fields)) {
            RecordedHeader header;
            problem = ReadHeader(fields, header);
            // Set after ReadHeader, which resets the header. For a call it is the reverse:
            // ReadCall keeps the number set before it.
            header.line = end.lines;
            if (problem.empty())
                problem = processes.AddHeader(header);
            if (problem.empty())
                problem = visitor.Header(header);
        } else if (!processes.Any()) {
            problem = "not a keldax recording (its first line is not a \"format\" header)";
        } else {
            RecordedCall call;
            call.line = end.lines;
            problem = ReadCall(fields, call);
            if (problem.empty())
                problem = processes.CheckCall(call);
            if (problem.empty())
                problem = visitor.Call(call);
        }
        if (!problem.empty())
            return fail(problem);
    }
    // Without a header, the loop gets here only if every line was blank or there was none;
    // anything else has already failed above.
    if (!processes.Any()) {
        if (bytes != 0)
            error = path + ": only blank lines, not a recording";
        else if (source.IsPipe())
            error = path + ": nothing came from the pipe (no writer, or it wrote nothing), not a recording";
        else
            error = path + ": empty, not a recording";
        return false;
    }
    return true;
}

}  // namespace keldax::recording
