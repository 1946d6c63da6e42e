#include "tools/keldax-replay/recording_check.h"

#include "recording/recording_reader.h"

#include <sys/stat.h>

namespace kreplay {

namespace rec = keldax::recording;

namespace {

class HeaderCount : public rec::RecordingVisitor {
public:
    std::string Header(const rec::RecordedHeader &) override
    {
        ++headers;
        return {};
    }
    std::string Call(const rec::RecordedCall &) override { return {}; }

    int headers = 0;
};

}  // namespace

RecordingCheck CheckRecording(const std::string &path)
{
    RecordingCheck check;
    // A pipe or a device gives its bytes once: to the replay.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        return check;
    HeaderCount count;
    rec::RecordingEnd end;
    if (!rec::ReadRecording(path, count, end, check.unusable))
        return check;
    if (end.cutLine != 0)
        check.unusable = path + ':' + std::to_string(end.cutLine) + ": cut short (no line end)";
    check.processes = count.headers;
    return check;
}

}  // namespace kreplay
