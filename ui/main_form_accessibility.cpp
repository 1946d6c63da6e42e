#include "ui/accessibility.h"

#include "ui/accessible_kinds.h"
#include "ui/combo_choice.h"
#include "ui/main_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

namespace kui {

using namespace Qt::StringLiterals;

void MakeAccessible(TMainForm &form)
{
    struct Reading {
        QWidget *control;
        QString name;  // none: the caption or the value names it
        QString description;
        std::optional<AccessibleKind> kind;
    };
    const Reading readings[] = {
        // Named by its title.
        {&form, {}, {}, AccessibleKind::Window},
        {form.Panel2, u"Card selection"_s, {}, AccessibleKind::Group},
        {form.ControlPanel, u"Card controls"_s, {}, AccessibleKind::Group},
        {form.LogMemo, u"Log"_s, u"Log of the selected card"_s, {}},
        {form.CardCombo, u"Card"_s, u"The card the other controls act on"_s, AccessibleKind::NamedComboBox},
        {form.comboBitIndex, u"Bit for pulse test"_s, {}, AccessibleKind::NamedComboBox},
        {form.cbAutoOutMode, u"Auto out mode"_s,
         u"The pulse train starts as its durations are written, without a GO bit"_s, {}},
        {form.GenIRQLabel, {}, u"Interrupts detected on the selected card"_s, AccessibleKind::ValueLabel},
        {form.COSDataLabel, {}, u"Latest change-of-state data of the selected card: three ports a group, in hex"_s,
         AccessibleKind::ValueLabel},
        {form.PulseTrainAndMonitor, u"Start pulse train and monitor"_s, form.Label3->text(), {}},
        {form.stopregreadtimerbutton, u"Stop monitor"_s, u"Stops watching the pulse train's GO/DONE register"_s, {}},
    };
    for (const Reading &reading : readings) {
        if (!reading.name.isEmpty())
            reading.control->setAccessibleName(reading.name);
        if (!reading.description.isEmpty())
            reading.control->setAccessibleDescription(reading.description);
        if (reading.kind)
            SetAccessibleKind(*reading.control, *reading.kind);
    }

    form.Label4->setBuddy(form.comboBitIndex);  // its caption labels the bit list, as a relation
    ChooseOnListSelection(*form.CardCombo);
    ChooseOnListSelection(*form.comboBitIndex);
}

}  // namespace kui
