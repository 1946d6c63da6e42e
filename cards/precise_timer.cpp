#include "cards/precise_timer.h"

PreciseTimer::PreciseTimer(QObject *parent) : QObject(parent) {}
PreciseTimer::~PreciseTimer() = default;
void PreciseTimer::setInterval(int) {}
int PreciseTimer::interval() const { return 1; }
void PreciseTimer::start() {}
void PreciseTimer::stop() {}
bool PreciseTimer::isActive() const { return false; }
