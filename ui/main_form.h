// The program's one window: a view of the card core. Every control and
// every handler is here; a handler reads its controls, calls the core and
// shows what comes back. The core outlives the window.
#pragma once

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
class CardCore;
struct RegisterWidth;

class TMainForm : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(CardCore &core, QWidget *parent = nullptr);

    // The core this window shows, for reading only.
    const CardCore &Core() const { return core_; }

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

    // Window close: aborts every card's wait; always true.
    bool FormCloseQuery();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The COS data label's place for one line of data.
    static constexpr QRect COSDataLine{8, 56, 152, 16};

    void BuildControls();
    void PlaceOnScreen();
    void WireEvents();
    // The one boundary where an error raised by a handler is caught and shown.
    void RunHandler(void (TMainForm::*handler)());
    void ShowLogOf(std::int32_t card);
    void ScheduleIRQRefresh();
    void ReadRegister(const RegisterWidth &width);
    void WriteRegister(const RegisterWidth &width);

    CardCore &core_;
    QTimer *irqRefreshTimer_ = nullptr;  // coalesces view refreshes after interrupts

    // What the log view shows, so a refresh of a grown log appends only the tail.
    std::int32_t shownCard_ = -1;
    qsizetype shownLength_ = 0;
    bool logViewEdited_ = false;  // the user typed into the log view
    bool settingLogView_ = false;
};
