#include "tests/window_support.h"

#include "irq/irq_thread.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMessageBox>
#include <QTest>

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(1);
    }
    return true;
}

QStringList LogLines(const TMainForm &form, int card)
{
    QStringList lines = form.Cards.at(std::size_t(card)).Log.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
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
        return false;
    }

    MessageBoxCatcher &catcher;
};

MessageBoxCatcher::MessageBoxCatcher() : filter_(std::make_unique<Filter>(*this))
{
    qApp->installEventFilter(filter_.get());
}

MessageBoxCatcher::~MessageBoxCatcher() = default;

OpenWindow::OpenWindow() : form(std::make_unique<TMainForm>())
{
    form->show();
}

OpenWindow::~OpenWindow()
{
    form->close();
    form.reset();
    StopIRQWorkers();
}
