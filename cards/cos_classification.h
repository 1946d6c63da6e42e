// Which cards report change-of-state data, and in how many three-byte groups.
#pragma once

#include <cstdint>

namespace kcards {

// Group count for a device identifier; 0 for a card without COS support.
std::int32_t COSGroupsOf(std::int32_t deviceId);

}  // namespace kcards
