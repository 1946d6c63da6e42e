#include "cards/card_core.h"
#include "driver/driver_loader.h"
#include "irq/irq_workers.h"
#include "startup/event_dispatcher.h"
#include "startup/standard_descriptors.h"
#include "ui/display_check.h"
#include "ui/driver_failure_box.h"
#include "ui/main_form.h"

#include <QApplication>

#include <cstdio>
#include <string>

using namespace kui;

int main(int argc, char *argv[])
{
    kstartup::GuardStandardDescriptors();
    if (DisplayMissing(argc, argv)) {
        std::fputs(NoDisplayMessage, stderr);
        return 1;
    }
    const keldax::LoadedDriver loaded = keldax::LoadDriverLibrary();
    if (const std::string &failure = loaded.failure; !loaded.driver) {
        std::fprintf(stderr, "keldax_sample: cannot load the driver library: %s\n", failure.c_str());
        // A headless run has nobody to answer a box: the line is all it gets.
        if (!Headless(argc, argv)) {
            QApplication app(argc, argv);
            QApplication::setApplicationName(QStringLiteral("KELDAX Sample"));
            ShowDriverFailure(QStringLiteral("Cannot load the driver library: ") + QString::fromStdString(failure));
        }
        return 1;
    }
    kstartup::UseQtEventDispatcher();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KELDAX Sample"));
    // The core outlives the window; its going joins the interrupt workers
    // the window's close woke.
    kcards::CardCore core(*loaded.driver, kirq::MakeIRQWorkers);
    TMainForm MainForm(core);
    MainForm.show();
    return app.exec();
}
