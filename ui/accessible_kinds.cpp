#include "ui/accessible_kinds.h"

#include "ui/accessible_combo_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QByteArray>
#include <QComboBox>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace kui {

namespace {

constexpr char MarkProperty[] = "keldaxAccessibleKind";

// The kind, and the class the widget had when marked: Qt asks factories
// class by class, most derived first, and answering only for that class
// leaves a widget half-way through its destruction (a plain QWidget by then)
// to Qt's own factory, which keeps such widgets out of its cache.
struct Mark {
    AccessibleKind kind = AccessibleKind::Window;
    QByteArray className;
};

class ValueLabel : public QAccessibleWidget {
public:
    explicit ValueLabel(QLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *CreateInterface(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QVariant property = widget->property(MarkProperty);
    if (property.metaType() != QMetaType::fromType<Mark>())
        return nullptr;
    const Mark mark = property.value<Mark>();
    if (className != QLatin1StringView(mark.className))
        return nullptr;
    switch (mark.kind) {
    case AccessibleKind::Window:
        return new QAccessibleWidget(widget, QAccessible::Window);
    case AccessibleKind::Group:
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    case AccessibleKind::ValueLabel:
        if (auto *label = qobject_cast<QLabel *>(widget))
            return new ValueLabel(label);
        break;
    case AccessibleKind::NamedComboBox:
        if (auto *combo = qobject_cast<QComboBox *>(widget))
            return new AccessibleComboBox(combo);
        break;
    }
    return nullptr;
}

}  // namespace

void SetAccessibleKind(QWidget &widget, AccessibleKind kind)
{
    QAccessible::installFactory(CreateInterface);  // a factory installed already is kept once
    widget.setProperty(MarkProperty, QVariant::fromValue(Mark{kind, widget.metaObject()->className()}));
    // Accessibility events since the widget's construction may have made Qt's
    // interface already, and queries return it from a cache until it is dropped.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(&widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace kui
