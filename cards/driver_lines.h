// What the driver says beyond its answers, for a front end whose user sees
// no standard error (the window): the lines a driver library says to the
// program (driver/library_lines.h): our simulator's about its bank (a bank
// it cannot set up, a recording it cannot replay or that a call diverged
// from), the GPIO library's (a busy line, a chip gone, dropped edges).
// Heard from construction to destruction; a driver without KeldaxListen
// says nothing here.
#pragma once

#include "driver/keldax_functions.h"

#include <QObject>
#include <QStringList>

#include <mutex>

namespace kcards {

class DriverLines : public QObject {
    Q_OBJECT

public:
    explicit DriverLines(const keldax::Driver &driver, QObject *parent = nullptr);
    ~DriverLines() override;

    // The lines said since the last take, oldest first.
    QStringList TakeNew();

signals:
    // Lines came, said on any thread; told on this object's thread.
    void LinesCame();

private:
    static void Heard(const char *line, void *context);

    void (*listen_)(void (*)(const char *, void *), void *) = nullptr;
    std::mutex mutex_;
    QStringList new_;
};

}  // namespace kcards
