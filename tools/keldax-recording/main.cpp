// keldax-recording FILE: what a recording of driver calls holds, without
// replaying it. Data on stdout; exit 0, 1 when the file cannot be read as a
// recording (one stderr line says where and why), 2 on a usage error.
#include "tools/keldax-recording/summary.h"
#include "startup/standard_descriptors.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr const char *Usage = "usage: keldax-recording FILE\n";

}  // namespace

int main(int argc, char **argv)
{
    kstartup::GuardStandardDescriptors();
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::cout << Usage << "Prints what a recording made by keldax-record holds: its header, processes, cards,\n"
                              "calls per kind, registers and ports, waits by how they ended, and what a replay\n"
                              "would lack.\n";
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0' || (argv[1][0] == '-' && argv[1][1] != '\0')) {
        std::fputs(Usage, stderr);
        return 2;
    }
    krecording::RecordingSummary summary;
    keldax::recording::RecordingEnd end;
    std::string error;
    if (!keldax::recording::ReadRecording(argv[1], summary, end, error)) {
        std::fprintf(stderr, "keldax-recording: %s\n", error.c_str());
        return 1;
    }
    summary.Print(std::cout, argv[1], end);
    std::cout.flush();
    if (!std::cout) {
        std::fprintf(stderr, "keldax-recording: the summary could not be written to stdout\n");
        return 1;
    }
    return 0;
}
