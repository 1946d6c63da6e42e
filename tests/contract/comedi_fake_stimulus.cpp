// The comedi library's fake device from outside: the library built on a
// fake comedilib exports what moves its inputs and sees its outputs.
#include "tests/contract/stimulus.h"

#include <dlfcn.h>

namespace contract {

namespace {

constexpr int Channels = 48;

class ComediFakeStimulus final : public Stimulus {
public:
    using SetInputFunction = int (*)(int, int);
    using OutputFunction = int (*)(int);
    using RemoveFunction = int (*)();

    ComediFakeStimulus(SetInputFunction setInput, OutputFunction output, RemoveFunction remove)
        : setInput_(setInput), output_(output), remove_(remove)
    {
    }

    std::string Reset() override
    {
        for (int channel = 0; channel < Channels; ++channel)
            if (!SetInput(channel, false))
                return "cannot set the fake device's channel " + std::to_string(channel);
        return {};
    }

    bool SetInput(int line, bool high) override { return setInput_(line, high ? 1 : 0) != 0; }

    std::optional<bool> Output(int line) override
    {
        const int level = output_(line);
        if (level < 0)
            return std::nullopt;
        return level == 1;
    }

    // Blocked in poll on the command's data, or the abort beside it.
    bool WaitPending(pid_t tid) override { return BlockedInPoll(tid); }

    bool RemoveCard() override { return remove_() != 0; }

private:
    SetInputFunction setInput_;
    OutputFunction output_;
    RemoveFunction remove_;
};

}  // namespace

std::unique_ptr<Stimulus> MakeComediFakeStimulus(const std::string &library, std::string &error)
{
    // The library the test loaded as its driver, not another copy of it.
    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        error = library + ": not the driver library loaded";
        return nullptr;
    }
    auto setInput = reinterpret_cast<ComediFakeStimulus::SetInputFunction>(dlsym(handle, "KComediFakeSetInput"));
    auto output = reinterpret_cast<ComediFakeStimulus::OutputFunction>(dlsym(handle, "KComediFakeOutput"));
    auto remove = reinterpret_cast<ComediFakeStimulus::RemoveFunction>(dlsym(handle, "KComediFakeRemove"));
    if (!setInput || !output || !remove) {
        error = library + ": not the comedi library on a fake comedilib";
        return nullptr;
    }
    return std::make_unique<ComediFakeStimulus>(setInput, output, remove);
}

}  // namespace contract
