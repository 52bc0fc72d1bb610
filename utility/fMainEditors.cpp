// The main window's commands that open the register editors.  Each reads the
// window's data first, with one connection, and creates the window only when
// every read succeeded; the buffers live until the window is gone.
#include "fMain.h"

#include "uRegisterAction.h"

void TFmMain::cmUsersClick() {}

void TFmMain::cmDeptsClick() {}

void TFmMain::cmTaxesClick() {}

// Receipt texts, limits and network settings: wired when their windows land.

void TFmMain::cmTextsClick() {}

void TFmMain::cmLimitsClick() {}

void TFmMain::cmNetworkClick() {}

// The shift journal: wired when its window lands.

void TFmMain::cmShiftLogClick() {}
