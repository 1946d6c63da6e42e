// The cards of every comedi device in a directory of device nodes, found at
// the first call and kept for the program's life; the twelve functions are
// answered from here (entry_points.cpp).
#pragma once

#include "comedi/comedi_card.h"
#include "comedi/comedilib.h"
#include "comedi/report.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kcomedi {

// The directory of the devices' nodes, /dev unless KELDAX_COMEDI_DEV
// names another.
std::string DeviceDirectory();

class Driver {
public:
    Driver(Comedilib &comedi, std::string deviceDirectory, Reporter report);

    std::int32_t CardCount();
    // Null for a number that is no card.
    Card *CardAt(std::int32_t card);

private:
    void Enumerate();
    void AddDevice(const std::string &node);

    Comedilib &comedi_;
    const std::string deviceDirectory_;
    Reporter report_;
    std::once_flag enumerated_;
    std::vector<std::unique_ptr<Card>> cards_;
};

}  // namespace kcomedi
