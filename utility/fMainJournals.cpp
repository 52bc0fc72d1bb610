// The main window's journal command: reads every shift summary, then shows
// the shift journal.
#include "fMain.h"

#include "fShiftLog.h"
#include "uRegisterAction.h"

#include <cstdint>
#include <vector>

void TFmMain::cmShiftLogClick() {
    // Zeroed, so the slots past a short shift region read as empty.
    std::vector<uint8_t> summaries(TFmShiftLog::kSummaryBufferSize, 0);
    if (!ReadFromRegister(
            {[&](ZtKorvelaHandle d) { return zt_korvela_read_summary(d, summaries.data()); }}))
        return;
    ShowEditorForm<TFmShiftLog>(this,
                                [&](TFmShiftLog& form) { form.ShowSummaries(summaries.data()); });
}
