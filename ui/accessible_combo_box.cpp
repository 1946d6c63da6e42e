/*
 * Answers accessibility queries for a combo box by exposing its popup list as the single child,
 * and makes the two actions it names behave alike. Either one opens a closed list; on an open list
 * it closes the popup and passes the highlighted row to ChooseItem. Other text and actions fall
 * through to QAccessibleWidget.
 */
#include "ui/accessible_combo_box.h"

#include "ui/combo_choice.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace kui {

AccessibleComboBox::AccessibleComboBox(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

QComboBox *AccessibleComboBox::Combo() const
{
    return static_cast<QComboBox *>(widget());
}

QString AccessibleComboBox::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return Combo()->currentText();
    return QAccessibleWidget::text(t);  // the name: accessible name, else a buddy label's text
}

// The one child is the list, which lives in the popup even while it is closed.
int AccessibleComboBox::childCount() const
{
    return 1;
}

QAccessibleInterface *AccessibleComboBox::child(int index) const
{
    return index == 0 ? QAccessible::queryAccessibleInterface(Combo()->view()) : nullptr;
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface *child) const
{
    return child && child->object() == Combo()->view() ? 0 : -1;
}

QStringList AccessibleComboBox::actionNames() const
{
    return {showMenuAction(), pressAction()};
}

void AccessibleComboBox::doAction(const QString &actionName)
{
    if (actionName != showMenuAction() && actionName != pressAction())
        return QAccessibleWidget::doAction(actionName);
    QComboBox *box = Combo();
    if (!box->view()->isVisible()) {
        box->showPopup();
        return;
    }
    // Read before the popup closes, so closing cannot disturb it. With nothing highlighted the row
    // is -1, for which ChooseItem does nothing.
    const int highlighted = box->view()->currentIndex().row();
    box->hidePopup();
    ChooseItem(*box, highlighted);
}

}  // namespace kui
