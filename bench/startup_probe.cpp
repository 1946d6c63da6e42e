// One start of a program, for bench_startup: `form` shows the program's window
// on the simulated cards, `minimal` a plain window with the same controls.
// Prints the monotonic time at which the window was first shown, then exits.
#include "cards/card_core.h"
#include "irq/irq_workers.h"
#include "startup/event_dispatcher.h"
#include "tests/linked_driver.h"
#include "ui/main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

using namespace kcards;
using namespace kirq;
using namespace kui;

namespace {

std::unique_ptr<QWidget> MinimalWindow()
{
    auto window = std::make_unique<QWidget>();
    window->resize(732, 540);
    new QPlainTextEdit(window.get());
    auto *top = new QFrame(window.get());
    new QComboBox(top);
    auto *side = new QFrame(window.get());
    auto *irq = new QGroupBox(QStringLiteral("IRQs"), side);
    auto *reg = new QGroupBox(QStringLiteral("Register"), side);
    for (int i = 0; i < 2; ++i)
        new QPushButton(QStringLiteral("button"), irq);
    for (int i = 0; i < 2; ++i)
        new QLabel(QStringLiteral("label"), irq);
    for (int i = 0; i < 2; ++i)
        new QLabel(QStringLiteral("label"), reg), new QLineEdit(reg);
    for (int i = 0; i < 6; ++i)
        new QPushButton(QStringLiteral("button"), reg);
    new QCheckBox(QStringLiteral("check"), side);
    auto *bits = new QComboBox(side);
    for (int i = 0; i < 24; ++i)
        bits->addItem(QString::number(i));
    for (int i = 0; i < 2; ++i)
        new QLabel(QStringLiteral("label"), side), new QPushButton(QStringLiteral("button"), side);
    return window;
}

}  // namespace

int main(int argc, char *argv[])
{
    const bool minimal = argc > 1 && std::strcmp(argv[1], "minimal") == 0;
    kstartup::UseQtEventDispatcher();
    QApplication app(argc, argv);
    CardCore core(keldaxtest::LinkedDriver(), MakeIRQWorkers);
    std::unique_ptr<QWidget> window = minimal ? MinimalWindow() : std::make_unique<TMainForm>(core);
    window->show();
    while (!window->windowHandle() || !window->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();  // the first paint
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    std::_Exit(0);  // the figure is taken; teardown is not part of it
}
