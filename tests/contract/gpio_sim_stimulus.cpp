// The kernel's gpio-sim chip from outside: each line's pull (what an input
// reads) and value (what an output drives) are files of its sysfs
// directory, and the device goes away when its configfs `live` is 0.
#include "tests/contract/stimulus.h"

#include <fstream>
#include <sstream>

namespace contract {

namespace {

std::string FirstLine(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

bool WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream file(path);
    file << text;
    file.close();
    return !file.fail();
}

class GpioSimStimulus final : public Stimulus {
public:
    GpioSimStimulus(std::string configDir, std::string chipDir, int lines)
        : configDir_(std::move(configDir)), chipDir_(std::move(chipDir)), lines_(lines)
    {
    }

    std::string Reset() override
    {
        for (int line = 0; line < lines_; ++line)
            if (!SetInput(line, false))
                return "cannot set the pull of " + LineFile(line, "pull");
        return {};
    }

    bool SetInput(int line, bool high) override
    {
        return line >= 0 && line < lines_ && WriteFile(LineFile(line, "pull"), high ? "pull-up" : "pull-down");
    }

    std::optional<bool> Output(int line) override
    {
        if (line < 0 || line >= lines_)
            return std::nullopt;
        const std::string value = FirstLine(LineFile(line, "value"));
        if (value != "0" && value != "1")
            return std::nullopt;
        return value == "1";
    }

    // Blocked in poll on the line request's events, or the abort beside them.
    bool WaitPending(pid_t tid) override { return BlockedInPoll(tid); }

    bool RemoveCard() override { return WriteFile(configDir_ + "/live", "0"); }

private:
    std::string LineFile(int line, const char *name) const
    {
        return chipDir_ + "/sim_gpio" + std::to_string(line) + "/" + name;
    }

    std::string configDir_, chipDir_;
    int lines_;
};

}  // namespace

std::unique_ptr<Stimulus> MakeGpioSimStimulus(const std::string &configDir, std::string &error)
{
    const std::string device = FirstLine(configDir + "/dev_name"), chip = FirstLine(configDir + "/bank0/chip_name");
    int lines = 0;
    std::istringstream(FirstLine(configDir + "/bank0/num_lines")) >> lines;
    if (device.empty() || chip.empty() || lines <= 0) {
        error = configDir + ": not a live gpio-sim device with a bank0";
        return nullptr;
    }
    return std::make_unique<GpioSimStimulus>(configDir, "/sys/devices/platform/" + device + "/" + chip, lines);
}

}  // namespace contract
