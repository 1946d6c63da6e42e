// Window test helpers that need no particular driver: card logs as lines,
// message boxes answered as a user would, and a shown window closed as a user would.
#pragma once

#include "ui/main_form.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Runs the event loop until `condition` holds, in steps of about a
// millisecond (QTRY_* steps 50); false if it still fails after `timeoutMs`.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);

// A card's log split into lines, without the final empty one.
QStringList LogLines(const TMainForm &form, int card);

// Answers every message box as soon as it shows while it lives, keeping
// what it showed.
class MessageBoxCatcher {
public:
    MessageBoxCatcher();
    ~MessageBoxCatcher();
    struct Shown {
        QString title;
        QString text;
        int buttons;  // QMessageBox::StandardButtons
        int icon;  // QMessageBox::Icon
        Qt::TextFormat format;
    };
    std::vector<Shown> shown;

private:
    struct Filter;
    std::unique_ptr<Filter> filter_;
};

// A shown window on the current driver; closing it (as the user would) also
// ends the interrupt workers it started.
struct OpenWindow {
    OpenWindow();
    ~OpenWindow();
    TMainForm *operator->() const { return form.get(); }
    std::unique_ptr<TMainForm> form;
};
