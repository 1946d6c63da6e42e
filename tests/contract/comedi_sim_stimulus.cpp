// The VM's simulated comedi card from outside (tests/vm/keldax_comedi_sim.c):
// its inputs and outputs are files of its debugfs directory, and it
// detaches when `attached` is 0.
#include "tests/contract/stimulus.h"

#include <fstream>
#include <sstream>

namespace contract {

namespace {

constexpr int Channels = 24;

class ComediSimStimulus final : public Stimulus {
public:
    explicit ComediSimStimulus(std::string dir) : dir_(std::move(dir)) {}

    std::string Reset() override
    {
        inputs_ = 0;
        return Write("inputs", "0") ? std::string() : "cannot write " + dir_ + "/inputs";
    }

    bool SetInput(int line, bool high) override
    {
        if (line < 0 || line >= Channels)
            return false;
        inputs_ = high ? inputs_ | (1u << line) : inputs_ & ~(1u << line);
        std::ostringstream text;
        text << std::hex << inputs_;
        return Write("inputs", text.str());
    }

    std::optional<bool> Output(int line) override
    {
        std::ifstream file(dir_ + "/outputs");
        unsigned mask = 0, state = 0;
        if (line < 0 || line >= Channels || !(file >> std::hex >> mask >> state) || !(mask >> line & 1u))
            return std::nullopt;
        return (state >> line & 1u) != 0;
    }

    // Blocked in poll on the command's data, or the abort beside it.
    bool WaitPending(pid_t tid) override { return BlockedInPoll(tid); }

    bool RemoveCard() override { return Write("attached", "0"); }

private:
    bool Write(const char *name, const std::string &text)
    {
        std::ofstream file(dir_ + "/" + name);
        file << text;
        file.close();
        return !file.fail();
    }

    std::string dir_;
    unsigned inputs_ = 0;
};

}  // namespace

std::unique_ptr<Stimulus> MakeComediSimStimulus(const std::string &dir, std::string &error)
{
    if (!std::ifstream(dir + "/outputs")) {
        error = dir + ": not the simulated comedi card's debugfs directory";
        return nullptr;
    }
    return std::make_unique<ComediSimStimulus>(dir);
}

}  // namespace contract
