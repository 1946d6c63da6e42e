/*
 * Puts a shown window on a card core for tests and handles the dialogs that open, through event
 * filters installed on the application. The catcher's filter records and accepts message boxes,
 * while the watchdog's filter fails the test for a dialog. Both can be installed at once, and the
 * shared count of live catchers tells the watchdog when to stand aside.
 */
#include "tests/window_support.h"

#include "irq/irq_workers.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QComboBox>
#include <QTest>

using namespace kcards;
using namespace kirq;
using namespace kui;

namespace {

// A count rather than a flag, so with nested catchers the watchdog stays quiet until the last one
// goes.
int liveCatchers = 0;  // UI thread only

}  // namespace

QStringList LogLines(const TMainForm &form, int card)
{
    return LogLines(form.Core(), card);
}

struct MessageBoxCatcher::Filter : QObject {
    explicit Filter(MessageBoxCatcher &catcher) : catcher(catcher) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show) {
            catcher.shown.push_back({box->windowTitle(), box->text(), int(box->standardButtons()), int(box->icon()),
                                     box->textFormat()});
            // Answered once its own event loop runs, as a user's click would be.
            QMetaObject::invokeMethod(box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
        }
        // False passes the event on, so the box still shows normally.
        return false;
    }

    MessageBoxCatcher &catcher;
};

MessageBoxCatcher::MessageBoxCatcher() : filter_(std::make_unique<Filter>(*this))
{
    qApp->installEventFilter(filter_.get());
    ++liveCatchers;
}

// Destroying filter_ also takes it off the application, as Qt drops a deleted event filter by
// itself.
MessageBoxCatcher::~MessageBoxCatcher()
{
    --liveCatchers;
}

struct UnexpectedBoxWatchdog::Filter : QObject {
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || event->type() != QEvent::Show || liveCatchers > 0)
            return false;
        const auto *box = qobject_cast<QMessageBox *>(dialog);
        // A dialog that is not a message box has no text to quote, so its title is reported.
        const QString text = box ? box->text() : dialog->windowTitle();
        QTest::qFail(qPrintable(QStringLiteral("unexpected message box: \"%1\"").arg(text)), __FILE__, __LINE__);
        // The dialog is the call's context, so the call is dropped if the dialog is destroyed
        // first.
        QMetaObject::invokeMethod(dialog, [dialog] { dialog->done(QDialog::Rejected); }, Qt::QueuedConnection);
        return false;
    }
};

UnexpectedBoxWatchdog::UnexpectedBoxWatchdog() : filter_(std::make_unique<Filter>())
{
    qApp->installEventFilter(filter_.get());
}

UnexpectedBoxWatchdog::~UnexpectedBoxWatchdog() = default;

// The watchdog is declared first and so is already filtering while the core and form are built.
OpenWindow::OpenWindow(const keldax::Driver &driver)
    : core(std::make_unique<CardCore>(driver, MakeIRQWorkers)), form(std::make_unique<TMainForm>(*core))
{
    form->show();
}

OpenWindow::~OpenWindow()
{
    form->close();
    form.reset();
    core.reset();
}

void SelectLeavingCurrentElsewhere(const OpenWindow &window, int card)
{
    window->CardCombo->setCurrentIndex(card);
    // Set after the index, since selecting an entry moves CurrentCard too: card 0 leaves it at 1,
    // another card at 0.
    window->CurrentCard = card == 0 ? 1 : 0;  // as if an action had addressed another card
}
