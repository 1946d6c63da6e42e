/*
 * Builds wire names as plain lists, with no state kept between calls. An entry's position matters
 * as much as its text: VCDWriter::AddValue ties entry i to bit i, so a changed order would show
 * states under the wrong names.
 */
#include "tools/keldaxctl/vcd_bit_names.h"

#include "cards/bit_names.h"
#include "cards/hex.h"

namespace kctl {
using namespace kcards;

namespace {

constexpr int RegisterBits = 32;

}  // namespace

QString VCDCardScope(std::int32_t card)
{
    return QStringLiteral("card") + QString::number(card);
}

QStringList VCDCOSBitNames(std::int32_t groups)
{
    // A group's three ports are named as the output bits are: A0..C7.
    QStringList names;
    // The group is the outer loop because VCDWriter reads COS data as 24 wires per group: g1_A0 is
    // entry 24. No groups give an empty list.
    for (std::int32_t group = 0; group < groups; ++group)
        for (const QString &bit : BitNames())
            names.append(QStringLiteral("g%1_").arg(group) + bit);
    return names;
}

QStringList VCDGoDoneBitNames()
{
    QStringList names;
    for (const QString &bit : BitNames())
        names.append(QStringLiteral("GO_DONE_") + bit);
    // Starts where the output bits end, so an entry's index stays its register bit.
    for (int bit = BitCount; bit < RegisterBits; ++bit)
        names.append(QStringLiteral("GO_DONE_") + QString::number(bit));
    return names;
}

QString VCDIRQMarkerName()
{
    return QStringLiteral("IRQ");
}

QStringList VCDRegisterBitNames(std::int32_t offset, int width)
{
    const QString prefix = QStringLiteral("R") + FormatHex(std::uint32_t(offset), 2) + u'_';
    QStringList names;
    for (int bit = 0; bit < width; ++bit)
        names.append(prefix + QString::number(bit));
    return names;
}

}  // namespace kctl
