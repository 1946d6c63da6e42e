// The window as assistive technology sees it, through Qt's accessibility
// interfaces (what AT-SPI serves on Linux): what each control reads as,
// simulated cards saying so, and choosing a card through the card list.
#include "tests/sim_bank_support.h"
#include "tests/window_support.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <array>

using namespace kcards;
using namespace kui;

namespace {

// Opens the real window over a simulated bank and compares what Qt's accessibility interfaces
// report with the texts and roles expected of its controls. Other tests act through those same
// interfaces, toggling a list item, selecting a row or pressing the card list, and then check that
// the window followed: the current index, the log shown and the signal sent. Each test function
// opens its own OpenWindow, so nothing chosen in one carries over to the next.
QAccessibleInterface *Interface(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    Q_ASSERT(iface);
    return iface;
}

// The item of a row in the card list, as its accessible children give it.
QAccessibleInterface *CardItem(const OpenWindow &window, int row)
{
    // The combo box's first accessible child is its list, and that list's children are the items
    // by row. Qt keeps ownership of the interfaces, so callers do not delete them.
    QAccessibleInterface *list = Interface(window->CardCombo)->child(0);
    return list ? list->child(row) : nullptr;
}

// Ends every card's log with a line naming the card, so the log view tells
// which card it shows.
QString LastLine(int card)
{
    return QStringLiteral("this is card %1").arg(card);
}

void TellLogsApart(const OpenWindow &window)
{
    for (int card = 0; card < window->CardCombo->count(); ++card)
        window->LogToCard(card, LastLine(card));
}

bool ShowsLogOf(const OpenWindow &window, int card)
{
    // The line breaks on both sides make the whole last line match: without the closing one, the
    // text for card 1 would be looked for without proof that the line ends there. The opening one
    // means some text must come before the line.
    return window->LogMemo->toPlainText().endsWith(u'\n' + LastLine(card) + u'\n');
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // Accessibility on, as a screen reader turns it on: Qt then makes
    // interfaces from the first events of the window's construction.
    void initTestCase() { QAccessible::setActive(true); }
    // Qt Test runs this before each test function and each data row, so a bank set by
    // simulatedCardsSaySo does not leak into the tests after it.
    void init() { UseBank(""); }

    void controlsReadAsTheyMean_data();
    void controlsReadAsTheyMean();
    void valueLabelsAreNamedByTheirValueAlone();
    void bitListIsLabelledByItsCaption();
    void simulatedCardsSaySo();
    void listChoosesTheCard_data();
    void listChoosesTheCard();
    void openListChoosesOnlyOnPress();
};

void AccessibilityTest::controlsReadAsTheyMean_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    // The role travels as an int, because the type given to addColumn must match both the value
    // streamed into the row and the QFETCH that reads it.
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("description");
    const struct {
        const char *row, *control, *name;
        QAccessible::Role role;
        const char *description;
    } rows[] = {
        {"window", "MainForm", "KELDAX Sample", QAccessible::Window, ""},
        {"card list panel", "Panel2", "Card selection", QAccessible::Grouping, ""},
        {"control panel", "ControlPanel", "Card controls", QAccessible::Grouping, ""},
        {"log", "LogMemo", "Log", QAccessible::EditableText, "Log of the selected card"},
        {"card list", "CardCombo", "Card", QAccessible::ComboBox, "The card the other controls act on"},
        {"bit list", "comboBitIndex", "Bit for pulse test", QAccessible::ComboBox, ""},
        {"auto out mode", "cbAutoOutMode", "Auto out mode", QAccessible::CheckBox,
         "The pulse train starts as its durations are written, without a GO bit"},
        {"IRQ count", "GenIRQLabel", "", QAccessible::StaticText, "Interrupts detected on the selected card"},
        {"COS data", "COSDataLabel", "  00 00 00  00 00 00", QAccessible::StaticText,
         "Latest change-of-state data of the selected card: three ports a group, in hex"},
        {"START", "PulseTrainAndMonitor", "Start pulse train and monitor", QAccessible::Button,
         "WARNING: ALL PORTS WILL BE  OUTPUTS"},
        {"STOP", "stopregreadtimerbutton", "Stop monitor", QAccessible::Button,
         "Stops watching the pulse train's GO/DONE register"},
        {"register offset", "OffsetEdit", "Offset:", QAccessible::EditableText, ""},
        {"write 8 bits", "Write8Button", "Write 8", QAccessible::Button, ""},
    };
    for (const auto &row : rows)
        QTest::newRow(row.row) << row.control << row.name << int(row.role) << row.description;
}

void AccessibilityTest::controlsReadAsTheyMean()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, description);
    OpenWindow window;
    // findChild searches descendants only, so the window's own row has to be matched by the
    // window's object name.
    QObject *object = control == window->objectName() ? window.form.get() : window->findChild<QObject *>(control);
    QVERIFY2(object, qPrintable(control));
    QAccessibleInterface *iface = Interface(object);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Description), description);
}

void AccessibilityTest::valueLabelsAreNamedByTheirValueAlone()
{
    OpenWindow window;
    window->IRQButton->click();
    // The injection waits until card 0 has a pending wait, which shows that the click has taken
    // effect and the window is listening.
    QVERIFY(WaitUntil([] { return KSimPendingWaits(0) == 1; }));
    // Six bytes make two groups of three. The label puts two spaces before each group, giving 12
    // 34 56 and then 78 9A BC.
    const std::array<std::uint8_t, 6> bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    KSimInjectIRQ(0, bytes.data(), std::int32_t(bytes.size()));
    // The count label has no text before the first interrupt, so any text in it means the delivery
    // has reached the window.
    QVERIFY(WaitUntil([&] { return !window->GenIRQLabel->text().isEmpty(); }));
    QCOMPARE(Interface(window->GenIRQLabel)->text(QAccessible::Name), QStringLiteral("1 IRQ(s) detected"));
    QCOMPARE(Interface(window->COSDataLabel)->text(QAccessible::Name), QStringLiteral("  12 34 56  78 9A BC"));
}

void AccessibilityTest::bitListIsLabelledByItsCaption()
{
    OpenWindow window;
    // Each relation is a pair of an interface and its kind. Exactly one is expected, so a second
    // label attached by mistake would fail too.
    const auto labels = Interface(window->comboBitIndex)->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->object(), window->Label4);
}

// Our simulator names its cards "... (simulated)": the card list shows the
// names the driver reports, so a person sees it in the list and in the
// chosen card, and a screen reader hears it in both.
void AccessibilityTest::simulatedCardsSaySo()
{
    // Set before the window opens, as the entries are checked straight afterwards with no refresh.
    // The 400 after the at sign comes back in the second entry's brackets.
    UseBank("cos3,plain@400");
    OpenWindow window;
    const QStringList entries{"KX-DIO72S (simulated)[300]", "KX-DIO96 (simulated)[400]"};
    QCOMPARE(window->CardCombo->count(), entries.size());
    for (int row = 0; row < entries.size(); ++row) {
        QCOMPARE(window->CardCombo->itemText(row), entries[row]);
        QCOMPARE(CardItem(window, row)->text(QAccessible::Name), entries[row]);
        window->CardCombo->setCurrentIndex(row);
        QCOMPARE(window->CardCombo->currentText(), entries[row]);
        QCOMPARE(Interface(window->CardCombo)->text(QAccessible::Value), entries[row]);
    }
}

void AccessibilityTest::listChoosesTheCard_data()
{
    // The rows go up to index 2, so the bank set by init must hold at least three cards.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("throughItem");  // else through the list's row selection
    QTest::newRow("first to second, item toggled") << 0 << 1 << true;
    QTest::newRow("second to third, item toggled") << 1 << 2 << true;
    QTest::newRow("third to first, item toggled") << 2 << 0 << true;
    QTest::newRow("first to third, row selected") << 0 << 2 << false;
}

void AccessibilityTest::listChoosesTheCard()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, throughItem);
    OpenWindow window;
    TellLogsApart(window);
    window->CardCombo->setCurrentIndex(from);
    // QComboBox sends activated for a user's choice, not for setCurrentIndex. One signal at the
    // end therefore shows that the accessible action went the same way as a user's choice, and did
    // not merely move the index.
    QSignalSpy activated(window->CardCombo, &QComboBox::activated);

    QAccessibleInterface *item = CardItem(window, to);
    QVERIFY(item);
    QCOMPARE(item->text(QAccessible::Name), window->CardCombo->itemText(to));
    // Checked before acting, so that the opposite states at the end prove that the selection
    // moved.
    QVERIFY(CardItem(window, from)->state().selected);
    QVERIFY(!item->state().selected);
    if (throughItem) {
        QVERIFY(item->actionInterface());
        QCOMPARE(item->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
        item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    } else {
        // The second route skips the item and selects the row through the list's table interface;
        // the same results are expected below.
        QAccessibleTableInterface *rows = Interface(window->CardCombo)->child(0)->tableInterface();
        QVERIFY(rows);
        QVERIFY(rows->selectRow(to));
    }

    QCOMPARE(window->CardCombo->currentIndex(), to);
    QVERIFY(ShowsLogOf(window, to));
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.first().first().toInt(), to);
    QVERIFY(item->state().selected);
    QVERIFY(!CardItem(window, from)->state().selected);
    // Choosing through the interfaces must not leave the popup open.
    QVERIFY(!window->CardCombo->view()->isVisible());
}

void AccessibilityTest::openListChoosesOnlyOnPress()
{
    OpenWindow window;
    TellLogsApart(window);
    QAccessibleActionInterface *combo = Interface(window->CardCombo)->actionInterface();
    QVERIFY(combo);
    QAbstractItemView *list = window->CardCombo->view();

    // The first press opens the list. Moving to row 2 inside it leaves the combo box on card 0 and
    // its log in view; the second press closes the list and makes row 2 the choice.
    combo->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(list->isVisible());
    // What the mouse over an item or the arrow keys do in the open list.
    list->setCurrentIndex(list->model()->index(2, 0));
    QCOMPARE(window->CardCombo->currentIndex(), 0);
    QVERIFY(ShowsLogOf(window, 0));

    combo->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!list->isVisible());
    QCOMPARE(window->CardCombo->currentIndex(), 2);
    QVERIFY(ShowsLogOf(window, 2));
}

// Supplies a main function with a QApplication, which widgets need. The moc output is included
// after it because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
