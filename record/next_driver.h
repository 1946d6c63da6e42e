// The driver library that would have answered without the recorder: the
// next definition of each of the twelve functions after this library.
#pragma once

#include "driver/keldax_functions.h"

#include <string>

namespace krec {

struct NextDriver : keldax::Driver {
    // Why the library behind cannot serve when its functions do not all come
    // from one library (driver/one_library.h); every function then answers
    // as a missing one, never a mix. Empty otherwise.
    std::string unfit;
};

// Looked up once. A function no library behind this one defines is
// reported on stderr and answers 0 (ENOSYS for a wait).
const NextDriver &Next();

}  // namespace krec
