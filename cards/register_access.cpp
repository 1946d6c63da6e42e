#include "ui/main_form.h"

void TMainForm::OffsetEditChange() {}
void TMainForm::Read8ButtonClick() {}
void TMainForm::Read16ButtonClick() {}
void TMainForm::Read32ButtonClick() {}
void TMainForm::Write8ButtonClick() {}
void TMainForm::Write16ButtonClick() {}
void TMainForm::Write32ButtonClick() {}
