// The COS data label shows every byte of a card's COS data, for one to five
// groups, in a space drawn for two: on its one line in the window's font
// while that fits, else its groups over two lines in the room down to the
// next control, in the largest font that shows them whole.
#pragma once

#include <QRect>
#include <QString>

class QLabel;

namespace kui {

// `text` as the core gives it, groups after two spaces each; `oneLine` the
// label's usual place, `bottom` the top of the control below it.
void ShowCOSData(QLabel *label, const QString &text, const QRect &oneLine, int bottom);

}  // namespace kui
