// What the window tells screen readers and GUI automation (AT-SPI on Linux):
// a name, and where the caption says too little a description, for each
// control, and a card list whose items can be chosen. Nothing it shows changes.
#include "ui/main_form.h"

#include "ui/accessible_kinds.h"
#include "ui/combo_choice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

namespace kui {

using namespace Qt::StringLiterals;

void TMainForm::MakeAccessible()
{
    struct Reading {
        QWidget *control;
        QString name;  // none: the caption or the value names it
        QString description;
        std::optional<AccessibleKind> kind;
    };
    const Reading readings[] = {
        // Named by its title.
        {this, {}, {}, AccessibleKind::Window},
        {Panel2, u"Card selection"_s, {}, AccessibleKind::Group},
        {ControlPanel, u"Card controls"_s, {}, AccessibleKind::Group},
        {LogMemo, u"Log"_s, u"Log of the selected card"_s, {}},
        {CardCombo, u"Card"_s, u"The card the other controls act on"_s, AccessibleKind::NamedComboBox},
        {comboBitIndex, u"Bit for pulse test"_s, {}, AccessibleKind::NamedComboBox},
        {cbAutoOutMode, u"Auto out mode"_s,
         u"The pulse train starts as its durations are written, without a GO bit"_s, {}},
        {GenIRQLabel, {}, u"Interrupts detected on the selected card"_s, AccessibleKind::ValueLabel},
        {COSDataLabel, {}, u"Latest change-of-state data of the selected card: three ports a group, in hex"_s,
         AccessibleKind::ValueLabel},
        {PulseTrainAndMonitor, u"Start pulse train and monitor"_s, Label3->text(), {}},
        {stopregreadtimerbutton, u"Stop monitor"_s, u"Stops watching the pulse train's GO/DONE register"_s, {}},
    };
    for (const Reading &reading : readings) {
        if (!reading.name.isEmpty())
            reading.control->setAccessibleName(reading.name);
        if (!reading.description.isEmpty())
            reading.control->setAccessibleDescription(reading.description);
        if (reading.kind)
            SetAccessibleKind(*reading.control, *reading.kind);
    }

    Label4->setBuddy(comboBitIndex);  // its caption labels the bit list, as a relation
    ChooseOnListSelection(*CardCombo);
    ChooseOnListSelection(*comboBitIndex);
}

}  // namespace kui
