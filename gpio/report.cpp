/*
 * Hands each line to the shared driver reporter as keldax-gpio.
 */
#include "gpio/report.h"

#include "driver/library_report.h"

namespace kgpio {

void ReportToStandardError(const std::string &line) { keldax::ReportToStandardError("keldax-gpio", line); }

}  // namespace kgpio
