#include "ui/main_form.h"

#include "cards/bit_names.h"
#include "cards/card_core.h"
#include "cards/card_view.h"
#include "cards/driver_lines.h"
#include "ui/caption_panel.h"
#include "ui/cos_data_label.h"
#include "ui/window_placement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace kui {
using namespace kcards;

namespace {

// Client area at 96 dpi; the window's outer size adds the frame.
constexpr QSize ClientSize{732, 540};
// Interrupts refresh the selected card's view at most once per display frame.
constexpr int IRQRefreshMilliseconds = 16;

// Hands back the control with its own type, so that creating, naming and placing it fit in one
// expression. The geometry is relative to the control's parent, not to the window.
template <typename Control>
Control *Place(Control *control, const char *name, QRect geometry)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    return control;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    return Place(new QPushButton(caption, parent), name, geometry);
}

QLabel *Label(QWidget *parent, const char *name, const QString &caption, QRect geometry,
              Qt::Alignment alignment)
{
    QLabel *label = Place(new QLabel(caption, parent), name, geometry);
    label->setAlignment(alignment);
    return label;
}

QFrame *Panel(QWidget *parent, const char *name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::NoFrame);
    return panel;
}

}  // namespace

TMainForm::TMainForm(CardCore &core, QWidget *parent) : QWidget(parent), core_(core)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("KELDAX Sample"));
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    BuildControls();
    irqRefreshTimer_ = new QTimer(this);
    irqRefreshTimer_->setSingleShot(true);
    irqRefreshTimer_->setInterval(IRQRefreshMilliseconds);

    PlaceOnScreen();

    driverLines_ = new DriverLines(core.Driver(), this);  // before the first driver call: the bank's lines come then
    RunHandler(&TMainForm::FormCreate);
    WireEvents();
    MakeAccessible();
}

void TMainForm::BuildControls()
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(0);

    Panel2 = new CaptionPanel(QStringLiteral("Panel2"), this);  // covered by the card list
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(40);
    CardCombo = new QComboBox(Panel2);
    CardCombo->setObjectName(QStringLiteral("CardCombo"));
    CardCombo->setFixedHeight(21);
    auto *comboRow = new QHBoxLayout(Panel2);
    // The bottom margin comes to 11 pixels, so margins and combo box fill the panel's fixed height
    // exactly: 8 + 21 + 11 = 40.
    comboRow->setContentsMargins(8, 8, 0, 40 - 8 - 21);  // follows the panel's width
    comboRow->addWidget(CardCombo);

    ControlPanel = Panel(this, "ControlPanel");
    ControlPanel->setFixedWidth(241);

    LogMemo = new QPlainTextEdit(this);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log view is first in the tab chain; Tab must move on, not indent.
    LogMemo->setTabChangesFocus(true);
    // ShowLogOf raises settingLogView_ while it writes, so only other changes count as edits.
    // After an edit the next ShowLogOf replaces the whole text instead of appending to it.
    connect(LogMemo, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingLogView_)
            logViewEdited_ = true;
    });

    rows->addWidget(Panel2);
    rows->addLayout(columns);
    columns->addWidget(ControlPanel);
    columns->addWidget(LogMemo);

    IRQGroup = Place(new QGroupBox(QStringLiteral("IRQs"), ControlPanel), "IRQGroup", {8, 0, 168, 112});
    IRQButton = Button(IRQGroup, "IRQButton", QStringLiteral("Detect IRQs"), {8, 16, 152, 24});
    GenIRQLabel = Label(IRQGroup, "GenIRQLabel", {}, {8, 40, 152, 16}, Qt::AlignLeft | Qt::AlignBottom);
    // This is only the starting place: ShowCOSData sets the label's geometry anew with each text
    // and may stretch it down to the top of AbortButton.
    COSDataLabel = Label(IRQGroup, "COSDataLabel", {}, COSDataLine, Qt::AlignLeft | Qt::AlignBottom);
    AbortButton = Button(IRQGroup, "AbortButton", QStringLiteral("Abort IRQ Detect"), {8, 80, 152, 24});

    RegisterGroup = Place(new QGroupBox(QStringLiteral(" Register (Hex)"), ControlPanel), "RegisterGroup",
                          {8, 112, 168, 177});
    Label1 = Label(RegisterGroup, "Label1", QStringLiteral("&Offset:"), {8, 16, 48, 21},
                   Qt::AlignRight | Qt::AlignVCenter);
    OffsetEdit = Place(new QLineEdit(QStringLiteral("0"), RegisterGroup), "OffsetEdit", {64, 16, 96, 21});
    // The buddy gives the ampersand in the caption its effect: Alt+O moves the focus to the edit
    // field.
    Label1->setBuddy(OffsetEdit);
    Label2 = Label(RegisterGroup, "Label2", QStringLiteral("&Data:"), {8, 48, 48, 21},
                   Qt::AlignRight | Qt::AlignVCenter);
    DataEdit = Place(new QLineEdit(QStringLiteral("FF"), RegisterGroup), "DataEdit", {64, 48, 96, 21});
    Label2->setBuddy(DataEdit);
    Read32Button = Button(RegisterGroup, "Read32Button", QStringLiteral("Read 32"), {8, 80, 72, 24});
    Write32Button = Button(RegisterGroup, "Write32Button", QStringLiteral("Write 32"), {88, 80, 72, 24});
    Read16Button = Button(RegisterGroup, "Read16Button", QStringLiteral("Read 16"), {8, 112, 72, 24});
    Write16Button = Button(RegisterGroup, "Write16Button", QStringLiteral("Write 16"), {88, 112, 72, 24});
    Read8Button = Button(RegisterGroup, "Read8Button", QStringLiteral("Read 8"), {8, 144, 72, 24});
    Write8Button = Button(RegisterGroup, "Write8Button", QStringLiteral("Write 8"), {88, 144, 72, 24});

    cbAutoOutMode = Place(new QCheckBox(QStringLiteral("cbAutoOutMode"), ControlPanel), "cbAutoOutMode",
                          {8, 304, 97, 17});
    // Fonts here run wider than the 97 pixels the caption was laid out for.
    cbAutoOutMode->resize(std::max(97, cbAutoOutMode->sizeHint().width()), 17);
    comboBitIndex = Place(new QComboBox(ControlPanel), "comboBitIndex", {8, 320, 73, 21});
    for (const QString &name : BitNames())
        comboBitIndex->addItem(name);
    Label4 = Label(ControlPanel, "Label4", QStringLiteral("BIT FOR PULSE TEST "), {85, 324, 148, 13},
                   Qt::AlignLeft | Qt::AlignTop);
    Label3 = Label(ControlPanel, "Label3", QStringLiteral("WARNING: ALL PORTS WILL BE  OUTPUTS"),
                   {8, 392, 225, 13}, Qt::AlignHCenter | Qt::AlignTop);
    PulseTrainAndMonitor = Button(ControlPanel, "PulseTrainAndMonitor", QStringLiteral("START "), {8, 408, 225, 25});
    stopregreadtimerbutton = Button(ControlPanel, "stopregreadtimerbutton", QStringLiteral("STOP"), {8, 440, 225, 25});
    // The window shrinks no further than keeps every control of the panel in view.
    ControlPanel->setMinimumHeight(stopregreadtimerbutton->geometry().bottom() + 1 + 8);

    QWidget *const tabOrder[] = {LogMemo, CardCombo, IRQButton, AbortButton, OffsetEdit, DataEdit,
                                 Read32Button, Write32Button, Read16Button, Write16Button, Read8Button,
                                 Write8Button, PulseTrainAndMonitor, cbAutoOutMode, comboBitIndex,
                                 stopregreadtimerbutton};
    // Each call puts one control directly after its predecessor, so the pairs must be linked from
    // front to back. The array alone sets the order: START comes before the check box although it
    // sits lower in the panel.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

void TMainForm::PlaceOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        // Without a screen there is no area to fit into, so only the size is set and the position
        // is left alone.
        resize(ClientSize);
        return;
    }
    const WindowPlacement placement =
        PlaceWindow(ClientSize, minimumSizeHint(), TypicalFrame, screen->availableGeometry());
    resize(placement.clientSize);
    move(placement.framePosition);  // a window's position is its frame's
}

void TMainForm::WireEvents()
{
    const auto wire = [this](auto *sender, auto signal, void (TMainForm::*handler)()) {
        // The lambda takes no arguments, so signals that carry an index, a text or a checked state
        // all fit the same handler type. Handlers read the controls instead.
        connect(sender, signal, this, [this, handler] { RunHandler(handler); });
    };
    wire(CardCombo, &QComboBox::currentIndexChanged, &TMainForm::CardComboChange);
    wire(IRQButton, &QPushButton::clicked, &TMainForm::IRQButtonClick);
    wire(AbortButton, &QPushButton::clicked, &TMainForm::AbortButtonClick);
    wire(OffsetEdit, &QLineEdit::textChanged, &TMainForm::OffsetEditChange);
    wire(Read8Button, &QPushButton::clicked, &TMainForm::Read8ButtonClick);
    wire(Read16Button, &QPushButton::clicked, &TMainForm::Read16ButtonClick);
    wire(Read32Button, &QPushButton::clicked, &TMainForm::Read32ButtonClick);
    wire(Write8Button, &QPushButton::clicked, &TMainForm::Write8ButtonClick);
    wire(Write16Button, &QPushButton::clicked, &TMainForm::Write16ButtonClick);
    wire(Write32Button, &QPushButton::clicked, &TMainForm::Write32ButtonClick);
    wire(PulseTrainAndMonitor, &QPushButton::clicked, &TMainForm::PulseTrainAndMonitorClick);
    wire(stopregreadtimerbutton, &QPushButton::clicked, &TMainForm::stopregreadtimerbuttonClick);
    connect(irqRefreshTimer_, &QTimer::timeout, this, &TMainForm::ShowIRQView);

    // What the core changed reaches the view of the selected card: a logged
    // line at once, interrupts at most once per display frame.
    connect(&core_, &CardCore::LineLogged, this, [this](std::int32_t card) {
        // A line for a card that is not selected leaves the view as it is.
        if (card == CardCombo->currentIndex())
            CardComboChange();
    });
    // The window is the receiver, so a signal emitted on another thread is queued and
    // ScheduleIRQView runs on the window's thread, where widgets and the timer may be touched.
    connect(&core_, &CardCore::IRQRecorded, this, &TMainForm::ScheduleIRQView);
    connect(driverLines_, &DriverLines::LinesCame, this, [this] { LogDriverLines(driverLines_->TakeNew()); });
}

void TMainForm::RunHandler(void (TMainForm::*handler)())
{
    // An exception must not travel through Qt's event loop, so it has to end here. Only types
    // derived from std::exception are caught.
    try {
        (this->*handler)();
    } catch (const std::exception &error) {
        // The message quotes what the user typed: shown as typed, never as markup.
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                        QString::fromStdString(error.what()) + u'.', QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        // exec runs its own event loop: timers and core signals are still delivered while the box
        // is open, so the view can change behind it.
        box.exec();
    }
}

void TMainForm::ScheduleIRQView(std::int32_t card, std::int32_t count, const TCOSData &data)
{
    // Leaves an interrupt already stored for the selected card in place.
    if (card != CardCombo->currentIndex())
        return;
    irqView_.card = card;
    irqView_.count = count;
    irqView_.data = data;  // the same size each time: no allocation in a storm
    // A running timer is not restarted. Interrupts at 0, 5 and 10 ms share one refresh at about 16
    // ms, showing the last of them; restarting each time would postpone the refresh for as long as
    // interrupts kept coming faster than the interval.
    if (!irqRefreshTimer_->isActive())
        irqRefreshTimer_->start();
}

// From the interrupt's own count and data, as a refresh of the card would
// show them; a card chosen meanwhile has had its own refresh.
void TMainForm::ShowIRQView()
{
    // The selection may have moved between the interrupt and the timeout, and the stored count
    // belongs to the earlier card.
    if (irqView_.card != CardCombo->currentIndex())
        return;
    GenIRQLabel->setText(IRQCountText(irqView_.count));
    // Empty data leaves the label's last text standing. Both controls share IRQGroup as parent, so
    // the button's y of 80 and the line's top of 56 use the same coordinates and leave 24 pixels
    // for two lines.
    if (!irqView_.data.empty())
        ShowCOSData(COSDataLabel, COSDataText(irqView_.data), COSDataLine, AbortButton->y());
}

// Shows the whole log with the caret at its end and the last line in view.
// A log only grows, so when the view already holds this card's log as we
// left it, appending the new tail gives the same picture as replacing it all,
// at a cost that does not grow with the log.
void TMainForm::ShowLogOf(std::int32_t card)
{
    const QString &log = core_.Cards()[std::size_t(card)].Log;
    const auto display = [](QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };

    settingLogView_ = true;
    if (card == shownCard_ && !logViewEdited_ && log.size() >= shownLength_) {
        if (log.size() > shownLength_) {
            // The program's lines are no edit of the user's: they must not
            // be undoable, nor pile up an undo history while a card stays
            // selected. Switching undo off and on again empties it.
            QTextDocument *document = LogMemo->document();
            document->setUndoRedoEnabled(false);
            QTextCursor end(document);
            end.movePosition(QTextCursor::End);
            end.insertText(display(log.mid(shownLength_)));
            document->setUndoRedoEnabled(true);
        }
    } else {
        LogMemo->setPlainText(display(log));
        shownCard_ = card;
        logViewEdited_ = false;
    }
    shownLength_ = log.size();
    LogMemo->moveCursor(QTextCursor::End);
    LogMemo->ensureCursorVisible();
    settingLogView_ = false;
}

void TMainForm::FormCloseQuery()
{
    // Waits must be woken before the core is destroyed, because its destruction joins the
    // interrupt workers and would otherwise block on one still waiting.
    core_.AbortEveryWait();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Called directly, not through RunHandler, and with no result to check: nothing here can
    // refuse the close.
    FormCloseQuery();
    event->accept();
}

}  // namespace kui
