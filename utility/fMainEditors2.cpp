// The main window's commands for the limits, receipt texts and network
// windows, and the key macro window.
#include "fLimits.h"
#include "fMacros.h"
#include "fMain.h"
#include "fNetConfig.h"
#include "fText.h"
#include "uRegisterAction.h"

#include <cstdint>
#include <vector>

// Both vectors start empty; ReadLimitsData fills them, and on failure no window opens.
void TFmMain::cmLimitsClick() {
    std::vector<uint8_t> limits;
    std::vector<uint8_t> depts;
    if (!ReadLimitsData(limits, depts))
        return;
    ShowEditorForm<TFmLimits>(this,
                              [&](TFmLimits& form) { form.SetData(limits.data(), depts.data()); });
}

// The texts are read over the handle that ReadFromRegister opens.
void TFmMain::cmTextsClick() {
    TRegisterTexts texts;
    if (!ReadFromRegister({[&](ZtKorvelaHandle d) { return ReadRegisterTexts(d, texts); }}))
        return;
    ShowEditorForm<TFmText>(this, [&](TFmText& form) { form.SetData(texts); });
}

// ReadNetworkData fills the vector; the window gets a pointer to its bytes.
void TFmMain::cmNetworkClick() {
    std::vector<uint8_t> network;
    if (!ReadNetworkData(network))
        return;
    ShowEditorForm<TFmNetConfig>(this,
                                 [&](TFmNetConfig& form) { form.ShowNetwork(network.data()); });
}

// No register read at all: the setup callback is empty.
void TFmMain::N6Click() {
    ShowEditorForm<TFmMacros>(this, [](TFmMacros&) {});
}
