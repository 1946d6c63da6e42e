// A register on the command line, as read, write and watch name it: CARD and
// OFFSET operands and the -w width, checked together.
#pragma once

#include "tools/keldaxctl/command_line.h"

#include <cstdint>

namespace kctl {

struct RegisterAddress {
    CardArgument named;      // the CARD operand as given
    std::uint32_t offset;
    kcards::RegisterWidth width;
    std::int32_t card = -1;  // its number, once EnumerateCards found it
};

// Adds the CARD and OFFSET operands, in that order, first.
void AddRegisterAddress(SubcommandLine &line);

// From the first two operands and the width's text. Throws UsageError.
RegisterAddress ParseRegisterAddress(const QStringList &operands, const QString &widthText);

}  // namespace kctl
