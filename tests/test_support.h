// Shared pieces of the window tests: a fresh simulated bank, the recorded
// driver calls, and message boxes answered as a user would.
#pragma once

#include "sim/keldax_sim.h"
#include "ui/main_form.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Sets up the bank (KELDAX_SIM_BANK syntax; "" is the default bank) and
// records driver calls from now on.
void UseBank(const char *description);

std::vector<KSimCall> RecordedCalls();
// Calls as text, e.g. "RelOutPortB(0,FC,1)" (hex arguments, card and port
// included; unused arguments left out), optionally only those of `function`.
QStringList RecordedCallTexts(const char *function = nullptr);

// A card's log split into lines, without the final empty one.
QStringList LogLines(const TMainForm &form, int card);

// Answers every message box that opens while it lives, keeping what it showed.
class MessageBoxCatcher {
public:
    MessageBoxCatcher();
    ~MessageBoxCatcher();
    struct Shown {
        QString title;
        QString text;
        int buttons;  // QMessageBox::StandardButtons
        int icon;  // QMessageBox::Icon
    };
    std::vector<Shown> shown;

private:
    struct Poller;
    std::unique_ptr<Poller> poller_;
};

// A shown window on the current bank; closing it (as the user would) also
// ends the interrupt workers it started.
struct OpenWindow {
    OpenWindow();
    ~OpenWindow();
    TMainForm *operator->() const { return form.get(); }
    std::unique_ptr<TMainForm> form;
};
