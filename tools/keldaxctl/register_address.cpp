/*
 * Declares the CARD and OFFSET operands and turns their text, with the width's, into a
 * RegisterAddress; parsing takes them by position, so AddRegisterAddress must come before the
 * command's other operands.
 */
#include "tools/keldaxctl/register_address.h"

namespace kctl {
using namespace kcards;

void AddRegisterAddress(SubcommandLine &line)
{
    line.AddOperand(QStringLiteral("CARD"), CardOperandText());
    line.AddOperand(QStringLiteral("OFFSET"), QStringLiteral("Register offset from the card's base, hex with or "
                                                             "without 0x, aligned to the width."));
}

RegisterAddress ParseRegisterAddress(const QStringList &operands, const QString &widthText)
{
    const CardArgument card = ParseCardArgument(operands[0]);
    // Parsed before the offset, which is checked against it.
    const RegisterWidth width = ParseWidth(widthText);
    return {card, ParseOffset(operands[1], width), width};
}

}  // namespace kctl
