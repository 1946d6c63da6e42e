/*
 * Turns one environment variable into a bench: a bare word or a prefix picks the maker, and the
 * text after the colon goes to it unchecked as its directory or library.
 */
#include "tests/contract/stimulus.h"

#include <cstdlib>

namespace contract {

std::unique_ptr<Stimulus> MakeStimulus(const keldax::Driver &driver, std::string &error)
{
    const char *chosen = std::getenv("KELDAX_CONTRACT_STIMULUS");
    const std::string name = chosen ? chosen : "";
    const std::string gpioSim = "gpio-sim:", comediFake = "comedi-fake:", comediSim = "comedi-sim:";
    if (name.empty() || name == "sim")
        return MakeSimStimulus(driver, error);
    // rfind from position 0 can match only at the start, so `gpio-sim:/a` passes on `/a`.
    if (name.rfind(gpioSim, 0) == 0)
        return MakeGpioSimStimulus(name.substr(gpioSim.size()), error);
    if (name.rfind(comediFake, 0) == 0)
        return MakeComediFakeStimulus(name.substr(comediFake.size()), error);
    if (name.rfind(comediSim, 0) == 0)
        return MakeComediSimStimulus(name.substr(comediSim.size()), error);
    error = "KELDAX_CONTRACT_STIMULUS: not `sim`, `gpio-sim:DIR`, `comedi-fake:LIBRARY` nor `comedi-sim:DIR`: " + name;
    return nullptr;
}

}  // namespace contract
