// The main window's commands that open the register editors and the key
// macro window.  Each editor reads its data first, with one connection, and
// creates the window only when every read succeeded; the buffers live until
// the window is gone.
#include "fMain.h"

#include "fDepts.h"
#include "fLimits.h"
#include "fMacros.h"
#include "fNetConfig.h"
#include "fTaxes.h"
#include "fText.h"
#include "fUsers.h"
#include "uRegisterAction.h"

#include <cstdint>
#include <vector>

// userCfg's two bytes are passed as a _KorvelaUserCfg pointer, so that type must fit in them; the
// users go into a 512-byte buffer.
void TFmMain::cmUsersClick() {
    std::vector<uint8_t> users(512);
    std::vector<uint8_t> userCfg(2);
    if (!ReadFromRegister(
            {[&](ZtKorvelaHandle d) { return zt_korvela_read_users(d, users.data()); },
             [&](ZtKorvelaHandle d) {
                 return zt_korvela_read_usercfg(d,
                                                reinterpret_cast<_KorvelaUserCfg*>(userCfg.data()));
             }}))
        return;
    ShowEditorForm<TFmUsers>(this,
                             [&](TFmUsers& form) { form.SetData(users.data(), userCfg.data()); });
}

// The departments window also needs the tax table, so both are read over the same connection into
// 256-byte buffers.
void TFmMain::cmDeptsClick() {
    std::vector<uint8_t> depts(256);
    std::vector<uint8_t> taxes(256);
    if (!ReadFromRegister(
            {[&](ZtKorvelaHandle d) { return zt_korvela_read_depts(d, depts.data()); },
             [&](ZtKorvelaHandle d) { return zt_korvela_read_taxes(d, taxes.data()); }}))
        return;
    ShowEditorForm<TFmDepts>(this,
                             [&](TFmDepts& form) { form.SetData(depts.data(), taxes.data()); });
}

void TFmMain::cmTaxesClick() {
    std::vector<uint8_t> taxes(256);
    if (!ReadFromRegister(
            {[&](ZtKorvelaHandle d) { return zt_korvela_read_taxes(d, taxes.data()); }}))
        return;
    ShowEditorForm<TFmTaxes>(this, [&](TFmTaxes& form) { form.SetData(taxes.data()); });
}

void TFmMain::cmLimitsClick() {
    // Both vectors start empty; ReadLimitsData fills them, and on failure no window is opened.
    std::vector<uint8_t> limits;
    std::vector<uint8_t> depts;
    if (!ReadLimitsData(limits, depts))
        return;
    ShowEditorForm<TFmLimits>(this,
                              [&](TFmLimits& form) { form.SetData(limits.data(), depts.data()); });
}

// ReadRegisterTexts fills texts over the handle that ReadFromRegister opened.
void TFmMain::cmTextsClick() {
    TRegisterTexts texts;
    if (!ReadFromRegister({[&](ZtKorvelaHandle d) { return ReadRegisterTexts(d, texts); }}))
        return;
    ShowEditorForm<TFmText>(this, [&](TFmText& form) { form.SetData(texts); });
}

void TFmMain::cmNetworkClick() {
    // ReadNetworkData fills the vector itself; the window only receives a pointer to its bytes.
    std::vector<uint8_t> network;
    if (!ReadNetworkData(network))
        return;
    ShowEditorForm<TFmNetConfig>(this,
                                 [&](TFmNetConfig& form) { form.ShowNetwork(network.data()); });
}

// Reads nothing and opens no connection: the setup callback is empty.
void TFmMain::N6Click() {
    ShowEditorForm<TFmMacros>(this, [](TFmMacros&) {});
}
