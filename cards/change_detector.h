// The one rule for what counts as a change of a value read again and again:
// the first value, then each one that differs from the one before. The GO/DONE
// monitor, keldaxctl watch and the dumps of keldaxctl all follow it.
#pragma once

#include <optional>
#include <utility>

namespace kcards {

template <typename Value>
class ChangeDetector {
public:
    // Takes the value as the latest; true when it is a change.
    bool Take(const Value &value)
    {
        if (last_ && *last_ == value)
            return false;
        last_ = value;
        return true;
    }

    // The latest value taken; nothing before the first.
    const std::optional<Value> &Last() const { return last_; }

private:
    std::optional<Value> last_;
};

}  // namespace kcards
