// How a chip's lines are shown as a card's registers (driver/ppi_registers.h):
// line 24g + 8p + b at bit b of port p of group g. A card holds at most
// five groups (120 lines): a larger chip is shown as several cards, 120
// lines each, the last one the rest.
#pragma once

#include "driver/ppi_registers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kgpio {

using keldax::AllInputsModeWord;
using keldax::BitName;
using keldax::BitSetReset;
using keldax::DecodeBitSetReset;
using keldax::DeviceIdFor;
using keldax::GroupsFor;
using keldax::IsModeWord;
using keldax::LinesPerCard;
using keldax::LinesPerGroup;
using keldax::LinesPerPort;
using keldax::MaxGroups;
using keldax::ModeWordOutputs;
using keldax::PortC;
using keldax::PortsPerGroup;
using keldax::Register;
using keldax::RegisterAt;

// The lines of a chip one card shows.
struct CardLines {
    unsigned first = 0;
    unsigned count = 0;
    unsigned chipLines = 0;
};

// The cards a chip of `lines` lines is shown as; one even without lines.
std::vector<CardLines> SplitChip(unsigned lines);

// The card's name in the card list: the chip's label, its kernel name and
// which lines it shows, and where a group has no line, so none goes unsaid.
std::string CardName(const std::string &label, const std::string &chipName, const CardLines &lines);

}  // namespace kgpio
