// The recording reader on any bytes, as a mailed file can hold: read for
// replay (each process a header names, and pid 1), its bank worked out, and
// summarised. Nothing may crash, overflow or read out of bounds, and a read
// that fails says why.
#include "sim/replay/replay_recording.h"
#include "tools/keldax-recording/summary.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void Check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "recording_fuzz: %s\n", what);
        std::abort();
    }
}

// The bytes as a file the reader opens by path, without touching the disk.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t *data, std::size_t size) : fd_(memfd_create("recording", MFD_CLOEXEC))
    {
        Check(fd_ >= 0, "memfd_create failed");
        for (std::size_t done = 0; done < size;) {
            const ssize_t wrote = ::write(fd_, data + done, size - done);
            Check(wrote > 0, "writing the memory file failed");
            done += std::size_t(wrote);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const MemoryFile file(data, size);
    // The first process, process 1, and the second to take its turn.
    for (const ksim::ProcessChoice &choice : {ksim::ProcessChoice{}, ksim::ProcessChoice{1, std::nullopt},
                                              ksim::ProcessChoice{std::nullopt, 1}}) {
        ksim::Recording recording;
        std::string error;
        if (ksim::LoadRecording(file.Path(), choice, recording, error)) {
            const ksim::BankConfig bank = recording.Bank();
            Check(bank.cards.size() <= std::size_t(keldax::MaxCards), "more cards than a bank holds");
            const ksim::CallsLeft left = recording.Unreplayed();
            Check(left.count == 0 || (left.line > recording.headerLine && left.line <= recording.lastLine),
                  "an unreplayed call outside the process's lines");
        } else {
            Check(!error.empty(), "a refused recording without a reason");
        }
    }
    krecording::RecordingSummary summary;
    keldax::recording::RecordingEnd end;
    std::string error;
    if (keldax::recording::ReadRecording(file.Path(), summary, end, error)) {
        std::ostringstream out;
        summary.Print(out, file.Path(), end);
        Check(!out.str().empty(), "an empty summary");
    } else {
        Check(error.rfind(file.Path(), 0) == 0, "a refusal that does not start with the path");
    }
    return 0;
}
