#include "cards/card_core.h"
#include "irq/irq_workers.h"
#include "ui/event_dispatcher.h"
#include "ui/main_form.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    UseQtEventDispatcher();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KELDAX Sample"));
    // The core outlives the window; its going joins the interrupt workers
    // the window's close woke.
    CardCore core(MakeIRQWorkers);
    TMainForm MainForm(core);
    MainForm.show();
    return app.exec();
}
