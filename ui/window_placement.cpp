#include "ui/window_placement.h"

#include <algorithm>

namespace kui {

WindowPlacement PlaceWindow(QSize wanted, QSize minimum, QMargins frame, QRect available)
{
    const QSize decoration(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize client = wanted.boundedTo(available.size() - decoration).expandedTo(minimum);
    const QSize outer = client + decoration;
    // Centred; a window larger than the area keeps its top-left corner in it.
    const int x = std::max(available.left(), available.left() + (available.width() - outer.width()) / 2);
    const int y = std::max(available.top(), available.top() + (available.height() - outer.height()) / 2);
    return {{x, y}, client};
}

}  // namespace kui
