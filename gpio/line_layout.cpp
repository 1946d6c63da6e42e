/*
 * Cuts a chip's lines into cards of at most LinesPerCard and words each card's name from its
 * range.
 */
#include "gpio/line_layout.h"

#include <algorithm>

namespace kgpio {

std::vector<CardLines> SplitChip(unsigned lines)
{
    std::vector<CardLines> cards;
    unsigned first = 0;
    do {
        // 130 lines give {0, 120, 130} and {120, 10, 130}; no lines give {0, 0, 0}.
        cards.push_back({first, std::min(lines - first, unsigned(LinesPerCard)), lines});
        first += LinesPerCard;
    } while (first < lines);
    return cards;
}

std::string CardName(const std::string &label, const std::string &chipName, const CardLines &lines)
{
    std::string name = label + " (" + chipName + ", ";
    if (lines.count == lines.chipLines)
        name += std::to_string(lines.count) + " lines";
    else
        name += "lines " + std::to_string(lines.first) + "-" + std::to_string(lines.first + lines.count - 1) +
                " of " + std::to_string(lines.chipLines);
    // Only the last group can be partly filled: 34 lines leave used = 10 in group 1, so the gap
    // starts at port 1, bit 2.
    if (const unsigned used = lines.count % LinesPerGroup; used != 0) {
        const int group = int(lines.count / LinesPerGroup);
        name += ", no line at " + BitName(int(used / LinesPerPort), int(used % LinesPerPort)) + "-C7";
        if (group > 0)
            name += " of group " + std::to_string(group);
    }
    return name + ")";
}

}  // namespace kgpio
