#include "gpio/report.h"

#include "driver/library_lines.h"

namespace kgpio {

void ReportToProgram(const std::string &line)
{
    keldax::LibraryLines::Lines().Say("keldax-gpio: " + line);
}

}  // namespace kgpio
