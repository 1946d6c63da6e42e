// The recording of driver calls that libkeldax_record.so writes and the
// simulator replays (KELDAX_SIM_BANK=replay:FILE): JSON Lines, one object a
// line, written by one side and read by the other, so both take the names
// from here.
//
// Line 1, the header, written at the first call:
//   {"format":"keldax-recording","version":1,"command":[...],"host":"...","date":"...",
//    "driver":"/resolved/path/of/libkeldax.so","simulated":true}
// "driver" is the library behind the recorder ("" when none defines the
// calls), "simulated" whether it is our simulator (driver/driver_identity.h).
// Every further line, one driver call, fields in this order:
//   "t"       ns since the recording began (monotonic), when the call returned
//   "thread"  small number of the calling thread, 1 for the first to call
//   "start"   COSWaitForIRQ only: ns when the wait began
//   "call"    the function's name as in keldax.h
//   arguments by name: "card", "port", "offset", "value", "groups"
//   "result"  what the function returned
//   "errno"   COSWaitForIRQ returning 0: the errno the driver left
//   outs:     QueryCardInfo "deviceId", "base", "nameCapacity" (the size that
//             went in), "nameSize" (came back), "name" (the bytes the caller
//             takes, name size - 1 of them, at most the capacity);
//             COSWaitForIRQ returning nonzero: "data", groups x 3 bytes
// An out whose pointer was null is left out. Strings hold bytes: every byte
// outside printable ASCII is written as \u00XX, so each character of a
// string, U+0000 to U+00FF, is one Latin-1 byte.
#pragma once

#include <string_view>

namespace keldax::recording {

inline constexpr std::string_view Format = "keldax-recording";
inline constexpr int Version = 1;

// Header fields.
inline constexpr std::string_view FormatField = "format";
inline constexpr std::string_view VersionField = "version";
inline constexpr std::string_view CommandField = "command";
inline constexpr std::string_view HostField = "host";
inline constexpr std::string_view DateField = "date";
inline constexpr std::string_view DriverField = "driver";
inline constexpr std::string_view SimulatedField = "simulated";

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
inline constexpr int MaxDataBytes = 3 * 256;

// Environment of a recorded program, set by keldax-record: the file, and the
// process that records (its children, which inherit LD_PRELOAD, do not).
inline constexpr const char *FileVariable = "KELDAX_RECORD_FILE";
inline constexpr const char *ProcessVariable = "KELDAX_RECORD_PID";

}  // namespace keldax::recording
