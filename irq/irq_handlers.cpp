#include "ui/main_form.h"

void TMainForm::IRQButtonClick() {}
void TMainForm::AbortButtonClick() {}
void TMainForm::RecordIRQ(std::int32_t, const TCOSData &) {}
