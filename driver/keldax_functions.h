/* The twelve functions of keldax.h as one list, for the code that must
 * handle each of them: the driver the loader hands the program, the
 * recorder's table of the driver behind it, the recording's calls, and
 * each library's exports
 * (the build writes every version script from this list). keldax.h stays
 * the plain declarations a reader copies; below, each of them is held to
 * its entry here at compile time, and a test holds the names of keldax.h
 * and of every library's exports to this list.
 *
 * X(Name, ReturnType, (parameters), (arguments)), in keldax.h's order.
 * Without C++ (the build's version scripts) this is the list alone.
 */
#ifndef KELDAX_FUNCTIONS_H
#define KELDAX_FUNCTIONS_H

#define KELDAX_FUNCTIONS(X)                                                                        \
    X(GetNumCards, int32_t, (void), ())                                                            \
    X(QueryCardInfo, int32_t,                                                                      \
      (int32_t card, int32_t *deviceId, int32_t *base, int32_t *nameSize, char *name),             \
      (card, deviceId, base, nameSize, name))                                                      \
    X(InPortB, int32_t, (int32_t port), (port))                                                    \
    X(OutPortB, int32_t, (int32_t port, int32_t value), (port, value))                             \
    X(RelInPortB, int32_t, (int32_t card, int32_t offset), (card, offset))                         \
    X(RelInPort, int32_t, (int32_t card, int32_t offset), (card, offset))                          \
    X(RelInPortL, int32_t, (int32_t card, int32_t offset), (card, offset))                         \
    X(RelOutPortB, int32_t, (int32_t card, int32_t offset, int32_t value), (card, offset, value))  \
    X(RelOutPort, int32_t, (int32_t card, int32_t offset, int32_t value), (card, offset, value))   \
    X(RelOutPortL, int32_t, (int32_t card, int32_t offset, int32_t value), (card, offset, value))  \
    X(COSWaitForIRQ, int32_t, (int32_t card, int32_t groups, uint8_t *data), (card, groups, data)) \
    X(AbortRequest, int32_t, (int32_t card), (card))

#ifdef __cplusplus

#include "driver/keldax.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace keldax {

#define KELDAX_AS_DECLARED(Name, Return, Parameters, Arguments) \
    static_assert(std::is_same_v<decltype(&::Name), Return(*) Parameters>, #Name " differs from keldax.h");
KELDAX_FUNCTIONS(KELDAX_AS_DECLARED)
#undef KELDAX_AS_DECLARED

#define KELDAX_NAME(Name, Return, Parameters, Arguments) std::string_view(#Name),
// The names, in the list's order.
inline constexpr std::array FunctionNames{KELDAX_FUNCTIONS(KELDAX_NAME)};
#undef KELDAX_NAME
inline constexpr std::size_t FunctionCount = FunctionNames.size();

// The driver as the program holds it: one pointer to each function, by its
// name; null until bound. The loader returns it, and the card core hands it
// to whatever calls the driver (register access, the pulse-train test, the
// interrupt workers), so that a test may hand the core a table of its own.
struct Driver {
#define KELDAX_SLOT(Name, Return, Parameters, Arguments) decltype(&::Name) Name = nullptr;
    KELDAX_FUNCTIONS(KELDAX_SLOT)
#undef KELDAX_SLOT
};

}  // namespace keldax

#endif

#endif
