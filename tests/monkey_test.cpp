// Random clicks, keystrokes and selections on the real window, with
// interrupts arriving on their own. The seed is printed; run again with
// KELDAX_MONKEY_SEED=<seed> (and KELDAX_MONKEY_EVENTS=<n>) to replay.
#include "irq/irq_workers.h"
#include "tests/sim_bank_support.h"
#include "tests/window_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <random>

using namespace kcards;
using namespace kirq;
using namespace kui;

namespace {

// The seed fixes the sequence of picks, not the timing of timers and workers, so a replay may
// still differ in when interrupts are handled.
constexpr unsigned DefaultSeed = 20240611;
constexpr int DefaultEvents = 20000;

// What a user can do to the window, in one place so each pick is one event.
class Monkey {
public:
    Monkey(TMainForm &form, unsigned seed) : form_(form), random_(seed) {}

    void Act()
    {
        // Ten equal chances: buttons and line edits get two each, the others one, and default is
        // reached only by 9.
        switch (Pick(10)) {
        case 0:
        case 1:
            QTest::mouseClick(Any(Visible(form_.findChildren<QPushButton *>())), Qt::LeftButton);
            break;
        case 2:
            QTest::mouseClick(form_.cbAutoOutMode, Qt::LeftButton);
            break;
        case 3:
            Select(Pick(2) ? form_.CardCombo : form_.comboBitIndex);
            break;
        case 4:
        case 5:
            QTest::keyClick(Any(form_.findChildren<QLineEdit *>()), Key());
            break;
        case 6:
            QTest::keyClick(Any(std::vector<QWidget *>{form_.CardCombo, form_.comboBitIndex, form_.LogMemo,
                                                       form_.cbAutoOutMode}),
                            Key());
            break;
        case 7: {
            std::uint8_t data[6];
            for (std::uint8_t &byte : data)
                byte = std::uint8_t(Pick(256));
            // The last argument runs from 0 to 6, so it never exceeds the six bytes of data but
            // does cover short and empty deliveries. Card 2 is included although it has no COS
            // groups.
            KSimInjectIRQ(std::int32_t(Pick(3)), data, std::int32_t(Pick(7)));
            break;
        }
        case 8:
            QCoreApplication::processEvents();
            break;
        default:
            QTest::qWait(int(Pick(2)));  // lets timers, the monitor and the workers' hand-offs run
            break;
        }
    }

private:
    // Both ends are inclusive, so Pick(10) gives 0 to 9. n must be at least 1, because 0 - 1 wraps
    // to the largest unsigned value.
    unsigned Pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }

    // Takes a QList or a std::vector; the list must not be empty, since Pick needs at least one
    // choice.
    template <typename List>
    typename List::value_type Any(const List &list)
    {
        return list[qsizetype(Pick(unsigned(list.size())))];
    }

    // A hidden button is out of the user's reach.
    static QList<QPushButton *> Visible(QList<QPushButton *> buttons)
    {
        buttons.removeIf([](const QPushButton *button) { return !button->isVisible(); });
        return buttons;
    }

    void Select(QComboBox *combo)
    {
        // Guards Pick against an empty list.
        if (combo->count() > 0)
            combo->setCurrentIndex(int(Pick(unsigned(combo->count()))));
    }

    Qt::Key Key()
    {
        // Mixes hex digits with G, X, minus and dollar, so that edits hold both valid and invalid
        // numbers, and adds editing and focus keys.
        static const Qt::Key keys[] = {Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_4, Qt::Key_7, Qt::Key_8,
                                       Qt::Key_9, Qt::Key_A, Qt::Key_C, Qt::Key_F, Qt::Key_G, Qt::Key_X,
                                       Qt::Key_Space, Qt::Key_Minus, Qt::Key_Dollar, Qt::Key_Backspace,
                                       Qt::Key_Delete, Qt::Key_Home, Qt::Key_End, Qt::Key_Up, Qt::Key_Down,
                                       Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape, Qt::Key_PageDown};
        return keys[Pick(std::size(keys))];
    }

    TMainForm &form_;
    // All picks draw from this one generator, so adding or removing a single Pick changes
    // everything a given seed does afterwards.
    std::mt19937 random_;
};

// What must hold whatever the user did.
QString Inconsistency(const TMainForm &form)
{
    // An empty result means all is well. The 3 here and in the monkey's Pick(3) must match the
    // number of cards in the test's bank.
    if (form.Core().Cards().size() != 3 || form.CardCombo->count() != 3)
        return QStringLiteral("card table or list changed size");
    if (form.CurrentCard < 0 || form.CurrentCard >= 3)
        return QStringLiteral("current card %1").arg(form.CurrentCard);
    // Injected data of any length must leave one COSData entry for each group, and a log always
    // ends with a complete line.
    for (const TCardData &card : form.Core().Cards())
        if (card.COSData.size() != std::size_t(card.COSGroups) || card.IRQCount < 0 || !card.Log.endsWith(u'\n'))
            return QStringLiteral("a card record lost its shape");
    return {};
}

}  // namespace

class MonkeyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { NameTheApplication(); }
    void randomUseLeavesTheWindowConsistent();
};

void MonkeyTest::randomUseLeavesTheWindowConsistent()
{
    const unsigned seed = EnvironmentNumber("KELDAX_MONKEY_SEED", DefaultSeed);
    const int events = int(EnvironmentNumber("KELDAX_MONKEY_EVENTS", DefaultEvents));
    qInfo("monkey seed %u, %d events (replay: KELDAX_MONKEY_SEED=%u KELDAX_MONKEY_EVENTS=%d)", seed, events, seed,
          events);

    UseBank("cos2@300:50,cos1@2A0,plain@20");
    KSimRecordCalls(0);  // the record would only grow
    // Answers the error boxes that invalid numbers bring up. Declared outside the block, it
    // outlives the window and covers its closing too.
    MessageBoxCatcher boxes;
    {
        OpenWindow window;
        Monkey monkey(*window.form, seed);
        for (int event = 1; event <= events; ++event) {
            monkey.Act();
            // QFAIL returns from the function, so the run stops at the first broken event and the
            // message gives its number.
            if (const QString fault = Inconsistency(*window.form); !fault.isEmpty())
                QFAIL(qPrintable(QStringLiteral("after event %1: %2").arg(event).arg(fault)));
        }
        // Ends a monitor that may still be running before the window goes.
        window->stopregreadtimerbutton->click();
        qInfo("survived %d events: %zu error boxes, %d interrupts on card 0, %zu live workers at close", events,
              boxes.shown.size(), window->Core().Cards()[0].IRQCount, window.core->LiveIRQWorkers());
    }
    // Checked after the block has destroyed the window: by then no worker may still have a wait
    // pending on a card.
    for (int card = 0; card < 3; ++card)
        QCOMPARE(KSimPendingWaits(card), 0);
}

QTEST_MAIN(MonkeyTest)
#include "monkey_test.moc"
