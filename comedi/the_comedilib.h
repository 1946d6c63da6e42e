// The comedilib the library's cards use: comedilib itself in
// libkeldax.so, a fake in the tests' build of it.
#pragma once

#include "comedi/comedilib.h"

namespace kcomedi {

Comedilib &TheComedilib();

}  // namespace kcomedi
