// The driver a test or benchmark links (our simulator, or the scripted
// driver), as the table the card core takes: the programs get theirs from
// the loader instead.
#pragma once

#include "driver/keldax_functions.h"

namespace keldaxtest {

inline keldax::Driver LinkedDriver()
{
#define KELDAX_LINKED(Name, Return, Parameters, Arguments) &::Name,
    return {KELDAX_FUNCTIONS(KELDAX_LINKED)};
#undef KELDAX_LINKED
}

}  // namespace keldaxtest
