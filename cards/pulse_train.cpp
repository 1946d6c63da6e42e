#include "ui/main_form.h"

void TMainForm::PulseTrainAndMonitorClick() {}
void TMainForm::timer_regreadTimer() {}
void TMainForm::stopregreadtimerbuttonClick() {}
