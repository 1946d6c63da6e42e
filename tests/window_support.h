// Window test helpers that need no particular driver: card logs as lines,
// message boxes answered as a user would, and a shown window closed as a user would.
#pragma once

#include "tests/core_support.h"
#include "tests/linked_driver.h"
#include "ui/main_form.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The log of a card of the window's core, as lines.
QStringList LogLines(const kui::TMainForm &form, int card);

// Answers every message box as soon as it shows while it lives, keeping
// what it showed. While one lives, message boxes are expected.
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

// While it lives, a dialog that shows while no MessageBoxCatcher lives fails
// the running test at once, naming its text, and is closed: a test that
// meets a box it did not expect fails with its words instead of hanging in
// the box's own event loop.
class UnexpectedBoxWatchdog {
public:
    UnexpectedBoxWatchdog();
    ~UnexpectedBoxWatchdog();

private:
    struct Filter;
    std::unique_ptr<Filter> filter_;
};

// A card core with real interrupt workers and a shown window on it, on the
// driver the test links (or the one given), watched for unexpected boxes
// from its start-up on. It goes as the program ends: the window closed as
// the user would close it, then the core, which joins the workers.
struct OpenWindow {
    explicit OpenWindow(const keldax::Driver &driver = keldaxtest::LinkedDriver());
    ~OpenWindow();
    kui::TMainForm *operator->() const { return form.get(); }
    UnexpectedBoxWatchdog watchdog;
    std::unique_ptr<kcards::CardCore> core;
    std::unique_ptr<kui::TMainForm> form;
};

// Selects a card while the window's current card points at another, so a
// handler that fails to read the card list addresses the wrong card.
void SelectLeavingCurrentElsewhere(const OpenWindow &window, int card);
