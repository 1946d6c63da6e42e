// keldax-recording FILE: what a recording of driver calls holds, without
// replaying it. Data on stdout; exit 0, 1 when the file cannot be read as a
// recording (one stderr line says where and why), 2 on a usage error.
#include "driver/keldax_text.h"
#include "startup/standard_descriptors.h"
#include "tools/common/options.h"
#include "tools/keldax-recording/summary.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

const ktools::ProgramText Program{
    "keldax-recording", "FILE",
    "Prints what a recording made by keldax-record holds: its header, processes, cards,\n"
    "calls per kind, registers and ports, waits by how they ended, and what a replay\n"
    "would lack.\n"};

}  // namespace

int main(int argc, char **argv)
{
    kstartup::GuardStandardDescriptors();
    int status = 0;
    const std::optional<int> at = ktools::Options(Program).Parse(argc, argv, status);
    if (!at)
        return status;
    if (*at >= argc || !*argv[*at])
        return ktools::SayError(Program, ktools::UsageError("no FILE given"));
    if (*at + 1 < argc)
        return ktools::SayError(Program, ktools::UsageError("one FILE only"));
    const char *file = argv[*at];
    krecording::RecordingSummary summary;
    keldax::recording::RecordingEnd end;
    std::string error;
    if (!keldax::recording::ReadRecording(file, summary, end, error)) {
        // The path as given and the file's own text, escaped.
        std::fprintf(stderr, "keldax-recording: %s\n", keldax::PrintableText(error).c_str());
        return 1;
    }
    summary.Print(std::cout, file, end);
    std::cout.flush();
    if (!std::cout) {
        std::fprintf(stderr, "keldax-recording: the summary could not be written to stdout\n");
        return 1;
    }
    return 0;
}
