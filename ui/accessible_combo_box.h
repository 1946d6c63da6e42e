// The accessible interface of a combo box without edit field, as Qt's own
// but for two things. Its name is its accessible name (Qt on Linux names a
// combo box after its current item, leaving its label to a relation). And its
// press action, while the list is open, chooses the highlighted item as a
// click on it does (Qt's only closes the list).
#pragma once

#include <QAccessibleWidget>

class QComboBox;

namespace kui {

class AccessibleComboBox : public QAccessibleWidget {
public:
    explicit AccessibleComboBox(QComboBox *combo);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QComboBox *Combo() const;
};

}  // namespace kui
