// Which cards report change-of-state data, and in how many three-byte groups.
#pragma once

#include <cstdint>
#include <span>

namespace kcards {

struct COSCardKind {
    std::int32_t deviceId;
    std::int32_t groups;
};

// The thirteen device identifiers that have COS support.
std::span<const COSCardKind> COSCardKinds();

// Group count for a device identifier; 0 for a card without COS support.
std::int32_t COSGroupsOf(std::int32_t deviceId);

}  // namespace kcards
