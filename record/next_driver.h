// The driver library that would have answered without the recorder: the
// next definition of each of the twelve functions after this library.
#pragma once

#include <cstdint>
#include <string>

namespace krec {

struct NextDriver {
    std::int32_t (*GetNumCards)();
    std::int32_t (*QueryCardInfo)(std::int32_t, std::int32_t *, std::int32_t *, std::int32_t *, char *);
    std::int32_t (*InPortB)(std::int32_t);
    std::int32_t (*OutPortB)(std::int32_t, std::int32_t);
    std::int32_t (*RelInPortB)(std::int32_t, std::int32_t);
    std::int32_t (*RelInPort)(std::int32_t, std::int32_t);
    std::int32_t (*RelInPortL)(std::int32_t, std::int32_t);
    std::int32_t (*RelOutPortB)(std::int32_t, std::int32_t, std::int32_t);
    std::int32_t (*RelOutPort)(std::int32_t, std::int32_t, std::int32_t);
    std::int32_t (*RelOutPortL)(std::int32_t, std::int32_t, std::int32_t);
    std::int32_t (*COSWaitForIRQ)(std::int32_t, std::int32_t, std::uint8_t *);
    std::int32_t (*AbortRequest)(std::int32_t);
    // Why the library behind cannot serve when its functions do not all come
    // from one library (driver/one_library.h); every function then answers
    // as a missing one, never a mix. Empty otherwise.
    std::string unfit;
};

// Looked up once. A function no library behind this one defines is
// reported on stderr and answers 0 (ENOSYS for a wait).
const NextDriver &Next();

}  // namespace krec
