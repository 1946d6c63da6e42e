#include "irq/blocking_handoff.h"

BlockingHandoff::BlockingHandoff(QObject *) {}
bool BlockingHandoff::Synchronize(std::function<void()>) { return false; }
void BlockingHandoff::Close() {}
