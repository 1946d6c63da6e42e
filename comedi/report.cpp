/*
 * Puts the library's name before a line and passes it on.
 */
#include "comedi/report.h"

#include "driver/library_lines.h"

namespace kcomedi {

void ReportToProgram(const std::string &line)
{
    keldax::LibraryLines::Lines().Say("keldax-comedi: " + line);
}

}  // namespace kcomedi
