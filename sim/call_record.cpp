/*
 * Appends driver calls to a bounded list and hands them back by index as copies, oldest first.
 */
#include "sim/call_record.h"

#include <cstring>

namespace ksim {

void CallRecord::Add(const char *function, std::int32_t a0, std::int32_t a1, std::int32_t a2,
                     std::int32_t result)
{
    if (!on_ || calls_.size() >= MaxCalls)
        return;
    KSimCall call{};
    // One byte less than the array is copied; the zeroed struct supplies the terminator when a
    // long name is cut.
    std::strncpy(call.function, function, sizeof call.function - 1);
    call.args[0] = a0;
    call.args[1] = a1;
    call.args[2] = a2;
    call.result = result;
    calls_.push_back(call);
}

bool CallRecord::Get(std::int32_t index, KSimCall &out) const
{
    if (index < 0 || std::size_t(index) >= calls_.size())
        return false;
    out = calls_[std::size_t(index)];
    return true;
}

}  // namespace ksim
