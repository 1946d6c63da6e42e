// The program's one window: a view of the card core. Every control and
// every handler is here; a handler reads its controls, calls the core and
// shows what comes back. The core outlives the window.
#pragma once

#include "cards/card_data.h"

#include <QRect>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kcards {
class CardCore;
class DriverLines;
struct RegisterWidth;
}  // namespace kcards

namespace kui {

class TMainForm : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(kcards::CardCore &core, QWidget *parent = nullptr);

    // The core this window shows, for reading only.
    const kcards::CardCore &Core() const { return core_; }

    QPlainTextEdit *LogMemo;
    QFrame *Panel2;
    QComboBox *CardCombo;
    QFrame *ControlPanel;
    QGroupBox *IRQGroup;
    QPushButton *IRQButton;
    QGroupBox *RegisterGroup;
    QLabel *Label1;
    QLineEdit *OffsetEdit;
    QLabel *Label2;
    QLineEdit *DataEdit;
    QPushButton *Read32Button;
    QPushButton *Write32Button;
    QPushButton *Read16Button;
    QPushButton *Write16Button;
    QPushButton *Read8Button;
    QPushButton *Write8Button;
    QPushButton *AbortButton;
    QLabel *GenIRQLabel;
    QLabel *COSDataLabel;
    QPushButton *PulseTrainAndMonitor;
    QLabel *Label3;
    QCheckBox *cbAutoOutMode;
    QComboBox *comboBitIndex;
    QLabel *Label4;
    QPushButton *stopregreadtimerbutton;

    // The card the latest action addressed: 0 at start; set from the card
    // list by the refresh and the register, detect and abort handlers. START,
    // STOP and the monitor use it without reading the list again.
    std::int32_t CurrentCard = 0;

    // Start-up, the card log and the card view.
    void FormCreate();
    void LogToCard(std::int32_t card, const QString &text);
    void CardComboChange();

    // Register reads and writes.
    void OffsetEditChange();
    void Read8ButtonClick();
    void Read16ButtonClick();
    void Read32ButtonClick();
    void Write8ButtonClick();
    void Write16ButtonClick();
    void Write32ButtonClick();

    // Pulse-train test and GO/DONE monitor; the monitor's loop runs in the core.
    void PulseTrainAndMonitorClick();
    void stopregreadtimerbuttonClick();

    // Interrupt detection.
    void IRQButtonClick();
    void AbortButtonClick();

    // Window close: aborts every card's wait; the window always closes.
    void FormCloseQuery();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The COS data label's place for one line of data.
    static constexpr QRect COSDataLine{8, 56, 152, 16};

    void BuildControls();
    // Names and descriptions for screen readers; called once, at the end of
    // construction. Nothing it shows changes.
    void MakeAccessible();
    void PlaceOnScreen();
    void WireEvents();
    // The one boundary where an error raised by a handler is caught and shown.
    void RunHandler(void (TMainForm::*handler)());
    // CurrentCard := the card list's selection; the monitor follows it.
    std::int32_t TakeCurrentCard();
    void ShowLogOf(std::int32_t card);
    // Lines the driver said: each goes to every card's log.
    void LogDriverLines(const QStringList &lines);
    // Shows the latest interrupt of the selected card, at most once per frame.
    void ScheduleIRQView(std::int32_t card, std::int32_t count, const kcards::TCOSData &data);
    void ShowIRQView();
    void ReadRegister(const kcards::RegisterWidth &width);
    void WriteRegister(const kcards::RegisterWidth &width);

    kcards::CardCore &core_;
    // What the driver says about itself: shown at start, then in every card's log.
    kcards::DriverLines *driverLines_ = nullptr;
    QTimer *irqRefreshTimer_ = nullptr;  // coalesces view refreshes after interrupts
    // The latest interrupt of the selected card, not yet shown.
    struct IRQView {
        std::int32_t card = -1;
        std::int32_t count = 0;
        kcards::TCOSData data;
    } irqView_;

    // What the log view shows, so a refresh of a grown log appends only the tail.
    std::int32_t shownCard_ = -1;
    qsizetype shownLength_ = 0;
    bool logViewEdited_ = false;  // the user typed into the log view
    bool settingLogView_ = false;
};

}  // namespace kui
