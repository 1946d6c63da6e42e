// Where the window opens: centred in the screen's available area, but never
// with its title bar or top-left corner off it, and no larger than that area
// allows (nor smaller than the window's minimum).
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kui {

struct WindowPlacement {
    QPoint framePosition;  // top-left corner of the frame, title bar included
    QSize clientSize;
};

// frame: what the window manager adds around the client area.
WindowPlacement PlaceWindow(QSize wanted, QSize minimum, QMargins frame, QRect available);

// What window managers typically add, for placing a window not yet shown.
inline constexpr QMargins TypicalFrame{4, 30, 4, 4};

}  // namespace kui
