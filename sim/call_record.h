// The record of driver calls that tests read back through the control API
// (keldax_sim.h). Guarded by the bank mutex, like the cards.
#pragma once

#include "sim/keldax_sim.h"

#include <cstdint>
#include <vector>

namespace ksim {

class CallRecord {
public:
    void SetOn(bool on) { on_ = on; }
    // Keeps the call while the record is on and not full.
    void Add(const char *function, std::int32_t a0, std::int32_t a1, std::int32_t a2, std::int32_t result);
    void Clear() { calls_.clear(); }
    std::int32_t Count() const { return std::int32_t(calls_.size()); }
    // False when `index` is out of range.
    bool Get(std::int32_t index, KSimCall &out) const;

private:
    static constexpr std::size_t MaxCalls = 1000000;  // later calls are dropped

    bool on_ = false;
    std::vector<KSimCall> calls_;
};

}  // namespace ksim
