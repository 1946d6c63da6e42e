/*
 * Keeps a combo box and the selection in its popup list in step, both ways. A new current index
 * selects its row in the list, and a row selected in the closed list goes through ChooseItem,
 * which sets the index and emits the activation signals.
 */
#include "ui/combo_choice.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>

namespace kui {

namespace {

QModelIndex Item(const QComboBox &combo, int row)
{
    return combo.model()->index(row, combo.modelColumn(), combo.rootModelIndex());
}

}  // namespace

void ChooseItem(QComboBox &combo, int row)
{
    const QModelIndex item = Item(combo, row);
    if (!combo.isEnabled() || !item.isValid() || !(item.flags() & Qt::ItemIsEnabled))
        return;
    combo.setCurrentIndex(row);
    // setCurrentIndex never emits these two, so they are emitted by hand, even when the row was
    // current already.
    emit combo.activated(row);
    emit combo.textActivated(combo.itemText(row));
}

void ChooseOnListSelection(QComboBox &combo)
{
    QAbstractItemView *list = combo.view();
    QItemSelectionModel *selection = list->selectionModel();
    const auto showCurrent = [&combo, selection] {
        selection->setCurrentIndex(Item(combo, combo.currentIndex()), QItemSelectionModel::ClearAndSelect);
    };
    showCurrent();
    QObject::connect(&combo, &QComboBox::currentIndexChanged, selection, showCurrent);
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, &combo,
                     [&combo, list](const QItemSelection &selected) {
                         if (list->isVisible() || selected.isEmpty())
                             return;
                         const int row = selected.indexes().constFirst().row();
                         // Stops the echo of showCurrent: after a change from row 2 to row 5 the
                         // list reports 5 selected, which is already current.
                         if (row != combo.currentIndex())
                             ChooseItem(combo, row);
                     });
}

}  // namespace kui
