#include "tools/keldax-recording/summary.h"

#include "driver/keldax.h"
#include "driver/keldax_limits.h"
#include "driver/keldax_text.h"
#include "recording/keldax_recording.h"
#include "recording/replay_needs.h"

#include <algorithm>
#include <cstdio>

namespace krecording {

namespace rec = keldax::recording;

namespace {

// Ports, offsets and bases: hex for the register map, decimal as typed.
std::string HexAndDecimal(std::int32_t value)
{
    // The cast shows a negative value by its bits: -1 prints as "0xFFFFFFFF (-1)". The longest
    // result is 23 characters, so the buffer never cuts it.
    char text[40];
    std::snprintf(text, sizeof text, "0x%X (%d)", unsigned(value), value);
    return text;
}

// Splits with integers, so no nanosecond is lost to rounding. The fraction is padded to nine
// digits: 1000000005 prints as "1.000000005 s".
std::string Seconds(std::int64_t ns)
{
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%09lld s", static_cast<long long>(ns / 1000000000),
                  static_cast<long long>(ns % 1000000000));
    return text;
}

// A recorded command as it is printed.
std::string Joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &word : words) {
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return keldax::PrintableText(text);
}

// A recorded text as it is printed, or what stands for it.
std::string Or(const std::optional<std::string> &text, const char *otherwise)
{
    return text ? keldax::PrintableText(*text) : otherwise;
}

// A row's label padded to line up the counts after it.
std::string Label(std::string_view text)
{
    constexpr std::size_t Width = 14;
    std::string label(text);
    // resize would also shorten, so the larger of the two lengths is taken: a label over 14
    // characters stays whole and merely shifts its count.
    label.resize(std::max(label.size(), Width), ' ');
    return label;
}

std::string At(int line)
{
    return "line " + std::to_string(line) + ": ";
}

}  // namespace

std::string RecordingSummary::Header(const RecordedHeader &header)
{
    processes_.push_back({header, 0, std::nullopt, 0, 0});
    return {};
}

std::string RecordingSummary::Call(const RecordedCall &call)
{
    // The process's header has to come before its calls, since the entry found here is used at
    // once.
    auto process = std::find_if(processes_.begin(), processes_.end(),
                                [&](const Process &p) { return p.header.pid == call.pid; });
    ++process->calls;
    // Taken as minimum and maximum because lines need not come in time order: times 500 then 300
    // give first 300, last 500. An unset first takes the call's own time, so it does not start
    // from a false 0.
    process->first = std::min(process->first.value_or(call.time), call.time);
    process->last = std::max(process->last, call.time);
    // The largest thread number seen stands for the number of threads; distinct numbers are not
    // counted.
    process->threads = std::max(process->threads, call.thread);

    const rec::CallFields &format = rec::Calls[call.kind];
    const std::string function = call.Name();
    ++calls_[function];
    // Ports are keyed with card -1, so accesses to one port add up whatever card the line names,
    // while equal offsets on two cards stay apart.
    if (format.Accesses())
        ++accesses_[{function, format.OnPort() ? -1 : call.card, format.OnPort() ? call.port : call.offset}];
    if (function == "GetNumCards") {
        mostCards_ = std::max(mostCards_, call.result);
    } else if (function == "QueryCardInfo") {
        // A later query of the same card does not replace the first, but it is still checked below
        // for missing values.
        cards_.try_emplace(call.card, call);
        // Every out, as a program that asks for them all would.
        const std::vector<std::string_view> lacked =
            rec::LackedOuts({call.deviceId.has_value(), call.base.has_value(), call.nameSize.has_value(),
                             call.name.has_value()},
                            {true, true, true, true});
        const std::vector<std::string> missing(lacked.begin(), lacked.end());
        if (!missing.empty())
            findings_.push_back(At(call.line) + "QueryCardInfo(card " + std::to_string(call.card) + ") without " +
                                Joined(missing) + ": a replay that asks for them diverges there");
    } else if (function == "COSWaitForIRQ") {
        // The branches are tried in order and each wait lands in exactly one tally, which lets
        // PrintWaits add them up to the number of waits. A wait that returned 0 is sorted by its
        // errno.
        if (rec::LacksData(call.result, call.data.has_value(), true)) {
            ++waits_.withoutData;
            findings_.push_back(At(call.line) + "COSWaitForIRQ(card " + std::to_string(call.card) +
                                ") interrupted without its data: a replay that passes a buffer diverges there");
        } else if (call.result != 0) {
            ++waits_.data;
        } else if (call.error == KELDAX_ERROR_ABORTED) {
            ++waits_.aborted;
        } else {
            // A failed wait recorded without an errno is counted under 0.
            ++waits_.errors[call.error.value_or(0)];
        }
    }
    return {};
}

void RecordingSummary::Print(std::ostream &out, const std::string &path, const RecordingEnd &end) const
{
    const RecordedHeader &header = processes_.front().header;
    out << "file       " << keldax::PrintableText(path) << '\n';
    out << "version    " << header.version << '\n';
    out << "command    " << (header.command.empty() ? "(not recorded)" : Joined(header.command)) << '\n';
    if (!header.run.empty() && header.run != header.command)
        out << "run        " << Joined(header.run) << '\n';
    out << "host       " << Or(header.host, "(not recorded)") << '\n';
    out << "date       " << Or(header.date, "(not recorded)") << '\n';
    out << "driver     " << Or(header.driver, "(not recorded)");
    if (header.simulated)
        out << (*header.simulated ? " (simulated)" : " (not simulated)");
    out << '\n';
    out << "lines      " << end.lines << '\n';
    PrintProcesses(out);
    PrintCards(out);
    PrintCalls(out);
    PrintWaits(out);
    PrintReplayCheck(out, end);
}

void RecordingSummary::PrintProcesses(std::ostream &out) const
{
    // With a single process the command is already printed above, so one line without pid or
    // command is enough.
    if (processes_.size() == 1) {
        const Process &only = processes_.front();
        out << "calls      " << only.calls << " from " << only.threads << " thread(s)";
        // A process that made no calls has no first time, and its last is then just the initial 0.
        if (only.first)
            out << ", first at " << Seconds(*only.first) << ", last at " << Seconds(only.last);
        out << '\n';
        return;
    }
    out << "processes  " << processes_.size() << " (a replay takes process " << processes_.front().header.pid.value_or(0)
        << " unless told pid=N)\n";
    for (const Process &process : processes_) {
        out << "  pid " << process.header.pid.value_or(0) << "  " << process.calls << " calls from "
            << process.threads << " thread(s)";
        if (process.first)
            out << ", first at " << Seconds(*process.first) << ", last at " << Seconds(process.last);
        out << "  " << Joined(process.header.command) << '\n';
    }
}

void RecordingSummary::PrintCards(std::ostream &out) const
{
    out << "cards      " << cards_.size() << " (GetNumCards answered at most " << mostCards_ << ")\n";
    for (const auto &[number, query] : cards_) {
        // The dash stays when no device id was recorded. A shorter id is padded to four digits:
        // 0x1A prints as "001A".
        char deviceId[16] = "-";
        if (query.deviceId)
            std::snprintf(deviceId, sizeof deviceId, "%04X", unsigned(*query.deviceId));
        out << "  card " << number << "  "
            << (query.name ? '"' + keldax::PrintableName(*query.name) + '"' : std::string("(no name)"))
            << "  device " << deviceId << "  base " << (query.base ? HexAndDecimal(*query.base) : std::string("-"));
        // For this call a result of 0 means failure.
        if (query.result == 0)
            out << "  (QueryCardInfo failed)";
        out << '\n';
    }
}

void RecordingSummary::PrintCalls(std::ostream &out) const
{
    out << "calls per kind\n";
    // Walks the table of calls and not the map, so rows follow the table's order instead of the
    // alphabet; functions that were not called get no row.
    for (const rec::CallFields &format : rec::Calls) {
        const auto count = calls_.find(std::string(format.call));
        if (count != calls_.end())
            out << "  " << Label(format.call) << "  " << count->second << '\n';
    }
    if (accesses_.empty())
        return;
    out << "registers and ports\n";
    for (const auto &[access, count] : accesses_) {
        const auto &[function, card, where] = access;
        out << "  " << Label(function) << "  ";
        // Undoes the key made in Call: a negative card marks a port.
        if (card < 0)
            out << "port " << HexAndDecimal(where);
        else
            out << "card " << card << " offset " << HexAndDecimal(where);
        out << "  " << count << '\n';
    }
}

void RecordingSummary::PrintWaits(std::ostream &out) const
{
    // Summed from the tallies before anything is printed, so that a recording without waits ends
    // at "waits 0".
    std::int64_t total = waits_.data + waits_.withoutData + waits_.aborted;
    for (const auto &[error, count] : waits_.errors)
        total += count;
    out << "waits      " << total << '\n';
    if (total == 0)
        return;
    out << "  interrupt with data  " << waits_.data << '\n';
    if (waits_.withoutData != 0)
        out << "  interrupt without data  " << waits_.withoutData << '\n';
    out << "  aborted  " << waits_.aborted << '\n';
    for (const auto &[error, count] : waits_.errors)
        out << "  errno " << error << (error == KELDAX_ERROR_WAIT_PENDING ? " (another wait pending)" : "") << "  "
            << count << '\n';
}

void RecordingSummary::PrintReplayCheck(std::ostream &out, const RecordingEnd &end) const
{
    // Works on a copy: this method is const, and the findings added here must not pile up if it is
    // printed again.
    std::vector<std::string> findings = findings_;
    std::vector<std::string> unqueried;
    // Cards are numbered from 0, and the cap keeps an oversized recorded answer from listing cards
    // beyond the driver's limit. An answer of 3 with queries for cards 0 and 2 reports card 1.
    for (std::int32_t card = 0; card < std::min(mostCards_, keldax::MaxCards); ++card)
        if (cards_.count(card) == 0)
            unqueried.push_back(std::to_string(card));
    if (!unqueried.empty())
        findings.push_back("GetNumCards answered " + std::to_string(mostCards_) + " but card(s) " + Joined(unqueried) +
                           " have no QueryCardInfo line: a replay that asks for them diverges");
    // A cutLine of 0 means the last line was complete.
    if (end.cutLine != 0)
        findings.push_back(At(end.cutLine) + "cut short (no line end): a replay leaves it out");
    if (findings.empty()) {
        out << "replay     every call answered, as far as the file tells (a program that calls otherwise still "
               "diverges)\n";
        return;
    }
    out << "replay     " << findings.size() << " finding(s)\n";
    for (const std::string &finding : findings)
        out << "  " << finding << '\n';
}

}  // namespace krecording
