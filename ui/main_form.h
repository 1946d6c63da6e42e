// The program's one window: its controls, the card table and every handler.
//
// Handlers live next to the concern they serve: cards/ (card table, view,
// registers, pulse-train test), irq/ (interrupt detection); this folder holds
// the window's construction, its wiring and its close.
#pragma once

#include "cards/card_data.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class BlockingHandoff;
class PreciseTimer;

class TMainForm : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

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
    PreciseTimer *timer_regread;
    QPushButton *stopregreadtimerbutton;

    // Card state: built once by FormCreate, touched on the UI thread only.
    std::vector<TCardData> Cards;
    std::int32_t CurrentCard = 0;  // the card the latest action addressed
    std::uint32_t LastStatus = 0;  // last GO/DONE status the monitor took

    // Whether a card index names a card of the table. Without cards the list
    // selects nothing (-1), and handlers that stay enabled then must not
    // index past the table.
    bool IsCard(std::int32_t card) const { return card >= 0 && std::size_t(card) < Cards.size(); }

    // Card table and view (cards/card_table.cpp, cards/card_view.cpp).
    void FormCreate();
    void LogToCard(std::int32_t card, const QString &text);
    void CardComboChange();

    // Register reads and writes (cards/register_access.cpp).
    void OffsetEditChange();
    void Read8ButtonClick();
    void Read16ButtonClick();
    void Read32ButtonClick();
    void Write8ButtonClick();
    void Write16ButtonClick();
    void Write32ButtonClick();

    // Pulse-train test and GO/DONE monitor (cards/pulse_train.cpp).
    void PulseTrainAndMonitorClick();
    void timer_regreadTimer();
    void stopregreadtimerbuttonClick();

    // Interrupt detection (irq/irq_handlers.cpp).
    void IRQButtonClick();
    void AbortButtonClick();
    void RecordIRQ(std::int32_t card, const TCOSData &data);

    // Window close (ui/main_form.cpp): aborts every card's wait; always true.
    bool FormCloseQuery();

    // Interrupt workers hand their results to this window through it; it is
    // closed when the window goes, so no hand-off ever reaches a dead window.
    const std::shared_ptr<BlockingHandoff> &Handoff() const { return handoff_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls();
    void PlaceOnScreen();
    void WireEvents();
    // The one boundary where an error raised by a handler is caught and shown.
    void RunHandler(void (TMainForm::*handler)());
    void ShowLogOf(std::int32_t card);
    void ScheduleIRQRefresh();

    std::shared_ptr<BlockingHandoff> handoff_;
    QTimer *irqRefreshTimer_ = nullptr;  // coalesces view refreshes after interrupts

    // What the log view shows, so a refresh of a grown log appends only the tail.
    std::int32_t shownCard_ = -1;
    qsizetype shownLength_ = 0;
    bool logViewEdited_ = false;  // the user typed into the log view
    bool settingLogView_ = false;
};
