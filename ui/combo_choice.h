// Choosing a combo box item as a click on it in the open list does, also when
// assistive technology selects it in the list.
#pragma once

class QComboBox;

namespace kui {

// Makes `row` the current item and reports it activated, as a click on it
// does; nothing for a disabled combo box or item, or a row it lacks.
void ChooseItem(QComboBox &combo, int row);

// From now on the list's selection shows the current item, and an item
// selected in the list while it is closed is chosen. Only accessibility
// selects there: the open list highlights the item under the mouse or the
// keys and leaves the choice to a click or Enter. Follows the list's model
// as it is now.
void ChooseOnListSelection(QComboBox &combo);

}  // namespace kui
