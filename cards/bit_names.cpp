#include "cards/bit_names.h"

const std::array<QString, BitCount> &BitNames()
{
    static const std::array<QString, BitCount> names = [] {
        std::array<QString, BitCount> result;
        for (int bit = 0; bit < BitCount; ++bit)
            result[std::size_t(bit)] = QChar(u'A' + bit / 8) + QString::number(bit % 8);
        return result;
    }();
    return names;
}
