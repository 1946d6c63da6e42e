// The simulated card's lines are its data ports: inputs are moved through
// the simulator's control functions, found in the driver library loaded,
// and the outputs it drives are what its ports hold.
#include "driver/keldax_functions.h"
#include "sim/keldax_sim.h"
#include "tests/contract/stimulus.h"

#include <array>
#include <cstdint>
#include <dlfcn.h>

namespace contract {

namespace {

// A card of two COS groups, alone in its bank.
constexpr const char *Bank = "cos2";
constexpr int Lines = 2 * LinesPerGroup;

class SimStimulus final : public Stimulus {
public:
    explicit SimStimulus(const keldax::Driver &driver) : driver_(driver) {}

    std::string Reset() override
    {
        inputs_.fill(0);
        return setBank_(Bank) ? "" : std::string("the simulator refused the bank ") + Bank;
    }

    bool SetInput(int line, bool high) override
    {
        if (line < 0 || line >= Lines)
            return false;
        const auto bit = std::uint8_t(1u << (line % 8));
        inputs_[std::size_t(line / 8)] = high ? inputs_[std::size_t(line / 8)] | bit : inputs_[std::size_t(line / 8)] & ~bit;
        return setInputs_(0, inputs_.data(), std::int32_t(inputs_.size())) != 0;
    }

    std::optional<bool> Output(int line) override
    {
        if (line < 0 || line >= Lines)
            return std::nullopt;
        return (driver_.RelInPortB(0, 4 * (line / LinesPerGroup) + line % LinesPerGroup / 8) >> (line % 8) & 1) != 0;
    }

    bool WaitPending(pid_t) override { return pendingWaits_(0) > 0; }

    bool RemoveCard() override { return setBank_("none") != 0; }

    decltype(&KSimSetBank) setBank_ = nullptr;
    decltype(&KSimSetInputs) setInputs_ = nullptr;
    decltype(&KSimPendingWaits) pendingWaits_ = nullptr;

private:
    const keldax::Driver driver_;
    std::array<std::uint8_t, Lines / 8> inputs_{};
};

template <typename Function>
bool Find(Function &slot, const char *name)
{
    slot = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
    return slot != nullptr;
}

}  // namespace

std::unique_ptr<Stimulus> MakeSimStimulus(const keldax::Driver &driver, std::string &error)
{
    auto stimulus = std::make_unique<SimStimulus>(driver);
    if (!Find(stimulus->setBank_, "KSimSetBank") || !Find(stimulus->setInputs_, "KSimSetInputs")
        || !Find(stimulus->pendingWaits_, "KSimPendingWaits")) {
        error = "the driver library loaded is not the simulator: it has no KSim control functions";
        return nullptr;
    }
    return stimulus;
}

}  // namespace contract
