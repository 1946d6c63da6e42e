// Widgets whose accessible interface from Qt reads wrong get one of ours,
// through an accessibility factory that recognises them by a mark.
#pragma once

class QWidget;

namespace kui {

enum class AccessibleKind {
    Window,        // a plain widget that is the application's window (Qt: a filler)
    Group,         // a plain frame that groups controls (Qt: a frame, as windows are)
    ValueLabel,    // a label named by its text alone (Qt: the group box title while empty)
    NamedComboBox  // a combo box without edit field named by its accessible name
                   // (Qt on Linux: its current item), see AccessibleComboBox
};

// Gives `widget` an interface of `kind` from now on, also to assistive
// technology that has already looked at it.
void SetAccessibleKind(QWidget &widget, AccessibleKind kind);

}  // namespace kui
