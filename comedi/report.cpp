#include "comedi/report.h"

#include "driver/library_report.h"

namespace kcomedi {

void ReportToStandardError(const std::string &line) { keldax::ReportToStandardError("keldax-comedi", line); }

}  // namespace kcomedi
