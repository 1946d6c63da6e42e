// The cards of every GPIO chip in a directory of device nodes, found at the
// first call and kept for the program's life; the twelve functions are
// answered from here (entry_points.cpp).
#pragma once

#include "gpio/gpio_card.h"
#include "gpio/kernel.h"
#include "gpio/report.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kgpio {

// The directory of the chips' device nodes, /dev unless KELDAX_GPIO_DEV
// names another.
std::string ChipDirectory();

// Where a card is: its chip's device node and kernel name, and its place
// among the chip's cards.
struct CardPlace {
    std::string node;
    std::string chipName;
    int onChip = 0;
};

class Driver {
public:
    // The chips of `chipDirectory`, or only its node `onlyNode` (a keeper's).
    Driver(Kernel &kernel, std::string chipDirectory, Reporter report, std::string onlyNode = {});

    std::int32_t CardCount();
    // Null for a number that is no card.
    Card *CardAt(std::int32_t card);
    // Null for a card on no opened chip.
    const CardPlace *PlaceOf(std::int32_t card);

private:
    void Enumerate();
    void AddChip(const std::string &node);

    Kernel &kernel_;
    const std::string chipDirectory_;
    Reporter report_;
    const std::string onlyNode_;
    std::once_flag enumerated_;
    std::vector<std::unique_ptr<Card>> cards_;
    std::vector<std::unique_ptr<CardPlace>> places_;  // beside cards_
};

}  // namespace kgpio
