// The lines interrupt detection logs to a card.
#pragma once

#include <QString>

#include <cstdint>

namespace kcards {

QString DetectingText();
QString AbortingText();
QString NothingToAbortText();
// The end of a wait, by the reason's code: aborted, another wait already
// pending on the card, or any other driver error.
QString EndOfWaitText(std::uint32_t errorCode);

}  // namespace kcards
