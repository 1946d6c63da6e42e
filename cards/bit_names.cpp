/*
 * Builds the name table once, on first use, and finds an index by searching that same table, so
 * the two directions cannot disagree.
 */
#include "cards/bit_names.h"

#include <algorithm>

namespace kcards {

const std::array<QString, BitCount> &BitNames()
{
    static const std::array<QString, BitCount> names = [] {
        std::array<QString, BitCount> result;
        // Eight bits to a letter: bit 13 gives 13 / 8 = 1, B, and 13 % 8 = 5, so B5.
        for (int bit = 0; bit < BitCount; ++bit)
            result[std::size_t(bit)] = QChar(u'A' + bit / 8) + QString::number(bit % 8);
        return result;
    }();
    return names;
}

std::optional<int> BitIndexOf(const QString &name)
{
    const auto &names = BitNames();
    const auto it = std::find_if(names.begin(), names.end(), [&](const QString &candidate) {
        return candidate.compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == names.end() ? std::nullopt : std::optional<int>(int(it - names.begin()));
}

}  // namespace kcards
