#include "irq/irq_thread.h"
#include "ui/event_dispatcher.h"
#include "ui/main_form.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    UseQtEventDispatcher();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KELDAX Sample"));
    int result;
    {
        TMainForm MainForm;
        MainForm.show();
        result = app.exec();
    }
    // The window is gone and its hand-off closed; the workers its close
    // aborted now end without touching it.
    StopIRQWorkers();
    return result;
}
