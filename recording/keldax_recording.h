// The recording of driver calls that libkeldax_record.so writes and the
// simulator replays (KELDAX_SIM_BANK=replay:FILE): JSON Lines, one object a
// line, written by one side and read by the other, so both take the names
// from here. A reader takes fields by name, in any order.
//
// Each recording process writes its header line at its first call, before
// any call line of its own:
//   {"format":"keldax-recording","version":2,"pid":1234,"command":[...],"run":[...],
//    "host":"...","date":"...","driver":"/resolved/path/of/libkeldax.so","simulated":true}
// "pid" is the process's id, "command" its own command line, "run" the
// command keldax-record ran (when it is known), "driver" the library behind the recorder (""
// when none defines the calls), "simulated" whether it is our simulator
// (driver/driver_identity.h). When a program's children are recorded too,
// every process appends its own header and calls to the one file, so lines
// of processes interleave; "pid" tells them apart.
// Every further line, one driver call, fields in this order:
//   "t"       ns since this process's recording began (monotonic), when the
//             call returned
//   "pid"     the calling process's id, as in its header
//   "thread"  small number of the calling thread in its process, 1 for the
//             first to call
//   "start"   COSWaitForIRQ only: ns when the wait began
//   "call"    the function's name as in keldax.h
//   arguments by name: "card", "port", "offset", "value", "groups"
//   "result"  what the function returned
//   "errno"   COSWaitForIRQ returning 0: the errno the driver left
//   outs:     QueryCardInfo "deviceId", "base", "nameCapacity" (the size that
//             went in), "nameSize" (came back), "name" (the bytes the caller
//             takes, name size - 1 of them, at most the capacity);
//             COSWaitForIRQ returning nonzero: "data", groups x 3 bytes
// Calls below says which of these each call carries. An out whose pointer
// was null is left out. Strings hold bytes: every byte
// outside printable ASCII is written as \u00XX, so each character of a
// string, U+0000 to U+00FF, is one Latin-1 byte.
// Versions: 1, one process, no "pid"; 2, "pid" on every line, several
// processes in one file.
#pragma once

#include "driver/keldax_functions.h"
#include "driver/keldax_registers.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace keldax::recording {

inline constexpr std::string_view Format = "keldax-recording";
inline constexpr int Version = 2;

// Header fields.
inline constexpr std::string_view FormatField = "format";
inline constexpr std::string_view VersionField = "version";
inline constexpr std::string_view CommandField = "command";
inline constexpr std::string_view HostField = "host";
inline constexpr std::string_view DateField = "date";
inline constexpr std::string_view DriverField = "driver";
inline constexpr std::string_view SimulatedField = "simulated";
// The recording process's id, on the header and every call line (from
// version 2), so that several processes can share a file.
inline constexpr std::string_view ProcessField = "pid";
// The command keldax-record ran, the same in every process's header: with
// -f the script whose programs made the calls.
inline constexpr std::string_view RunField = "run";

// Call fields.
inline constexpr std::string_view TimeField = "t";
inline constexpr std::string_view ThreadField = "thread";
inline constexpr std::string_view StartField = "start";
inline constexpr std::string_view CallField = "call";
inline constexpr std::string_view CardField = "card";
inline constexpr std::string_view PortField = "port";
inline constexpr std::string_view OffsetField = "offset";
inline constexpr std::string_view ValueField = "value";
inline constexpr std::string_view GroupsField = "groups";
inline constexpr std::string_view ResultField = "result";
inline constexpr std::string_view ErrnoField = "errno";
inline constexpr std::string_view DeviceIdField = "deviceId";
inline constexpr std::string_view BaseField = "base";
inline constexpr std::string_view NameCapacityField = "nameCapacity";
inline constexpr std::string_view NameSizeField = "nameSize";
inline constexpr std::string_view NameField = "name";
inline constexpr std::string_view DataField = "data";

// Bounds of what one line carries, so a line fits a fixed buffer.
inline constexpr int MaxNameBytes = 1024;
inline constexpr int MaxDataBytes = COSBytesPerGroup * 256;

// The "data" of a wait that returned nonzero: groups x 3 bytes, at most
// MaxDataBytes.
constexpr int DataBytes(std::int32_t groups)
{
    return int(std::clamp<std::int64_t>(std::int64_t(groups) * COSBytesPerGroup, 0, MaxDataBytes));
}

// The fields of one call's line, in their order: "t", "pid", "thread", "start" for
// a wait, "call", the arguments, "result", then those of `after` that the
// call's outcome brings. The recorder writes by this table and the replay
// reads by it; a test holds the recorder's lines to it.
struct CallFields {
    std::string_view call;  // the function's name as in keldax.h
    bool timed;  // a wait: "start" says when it began
    std::array<std::string_view, 3> arguments;  // empty past the last
    std::array<std::string_view, 5> after;  // empty past the last

    // InPortB and OutPortB: a port of the machine, not a card's register.
    constexpr bool OnPort() const { return arguments[0] == PortField; }
    // A register or port access, and whether it writes.
    constexpr bool Accesses() const { return OnPort() || arguments[1] == OffsetField; }
    constexpr bool Writes() const { return std::find(arguments.begin(), arguments.end(), ValueField) != arguments.end(); }
};

inline constexpr std::array<CallFields, keldax::FunctionCount> Calls{{
    {"GetNumCards", false, {}, {}},
    {"QueryCardInfo", false, {CardField}, {DeviceIdField, BaseField, NameCapacityField, NameSizeField, NameField}},
    {"InPortB", false, {PortField}, {}},
    {"OutPortB", false, {PortField, ValueField}, {}},
    {"RelInPortB", false, {CardField, OffsetField}, {}},
    {"RelInPort", false, {CardField, OffsetField}, {}},
    {"RelInPortL", false, {CardField, OffsetField}, {}},
    {"RelOutPortB", false, {CardField, OffsetField, ValueField}, {}},
    {"RelOutPort", false, {CardField, OffsetField, ValueField}, {}},
    {"RelOutPortL", false, {CardField, OffsetField, ValueField}, {}},
    {"COSWaitForIRQ", true, {CardField, GroupsField}, {ErrnoField, DataField}},
    {"AbortRequest", false, {CardField}, {}},
}};
static_assert(std::ranges::equal(Calls, keldax::FunctionNames, {}, &CallFields::call),
              "the calls are the twelve functions, in their list's order (driver/keldax_functions.h)");

// The call's place in Calls; Calls.size() for a name that is not one of the
// twelve. (An index, not a pointer: sanitizer builds cannot compare
// pointers at compile time.)
constexpr std::size_t CallIndex(std::string_view call)
{
    std::size_t index = 0;
    while (index < Calls.size() && Calls[index].call != call)
        ++index;
    return index;
}

// The call's fields; nothing for a name that is not one of the twelve.
constexpr const CallFields *FindCall(std::string_view call)
{
    const std::size_t index = CallIndex(call);
    return index < Calls.size() ? &Calls[index] : nullptr;
}

// A call the recorder writes, by its name; refused at compile time for
// any other.
consteval const CallFields &CallOf(std::string_view call)
{
    const std::size_t index = CallIndex(call);
    if (index == Calls.size())
        throw "not one of the twelve driver functions";
    return Calls[index];
}

// Environment of a recorded program, set by keldax-record: the file, the
// one process that records (unset: every process that inherits LD_PRELOAD
// does), and where each process tells keldax-record how its recording goes
// (runner/report_channel.h).
inline constexpr const char *FileVariable = "KELDAX_RECORD_FILE";
// The file's descriptor, inherited ("DESCRIPTOR:INODE", as the report
// channel's): appended to in place of opening FILE when it is there, so
// keldax-record can keep FILE as it was until the first line.
inline constexpr const char *FileDescriptorVariable = "KELDAX_RECORD_DESCRIPTOR";
inline constexpr const char *ProcessVariable = "KELDAX_RECORD_PID";
inline constexpr const char *ReportVariable = "KELDAX_RECORD_REPORT";
// The command keldax-record ran, NUL-separated arguments in a file of no
// name ("DESCRIPTOR:INODE"), for each header's "run".
inline constexpr const char *RunVariable = "KELDAX_RECORD_RUN";
// What a recorded process reports, by the message's first byte; the rest is
// its text.
inline constexpr char FirstCallReport = 'C';  // a process made its first driver call
inline constexpr char StoppedReport = 'S';    // its recording stopped; the text says why
inline constexpr char RefusedDriverReport = 'R';  // its driver library cannot serve; the text says why

// Environment of a replayed program, set by keldax-replay beside
// KELDAX_SIM_BANK=replay:FILE: the one process whose replay is judged
// (unset: every process that makes a driver call takes the next recorded
// process, in the order of their first calls), the shared counter by which
// they take them in turn (a file of one 32-bit number, "DESCRIPTOR:INODE"),
// and where each replaying process reports.
inline constexpr const char *ReplayProcessVariable = "KELDAX_REPLAY_PID";
inline constexpr const char *ReplayTurnVariable = "KELDAX_REPLAY_TURN";
inline constexpr const char *ReplayReportVariable = "KELDAX_REPLAY_REPORT";
// What a replaying process reports, each "FIELD\tFIELD...":
// its turn: "N\tPID\tLINE", the Nth recorded process (from 0), its pid
//   and first line, and what the recording holds after it:
//   "\tCALLS\tLINE\tCALL", the calls of the processes after it, the first's
//   line and call ("0\t0\t" when none);
inline constexpr char ReplayTurnReport = 'T';
// its first divergence: "LINE\tTEXT", the line the replay stood at;
inline constexpr char ReplayDivergedReport = 'D';
// at its end, its own calls left unreplayed: "N\tCALLS\tLINE\tCALL".
inline constexpr char ReplayEndReport = 'E';

// The longest line a reader takes, its end not counted: room for a header
// whose command holds a whole argument list with every byte escaped, while
// an endless stream without line ends is refused early.
inline constexpr std::size_t MaxLineBytes = std::size_t(16) << 20;

}  // namespace keldax::recording
