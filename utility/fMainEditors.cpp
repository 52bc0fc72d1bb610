// The main window's commands that open the register editors.  Each reads the
// window's data first, with one connection, and creates the window only when
// every read succeeded; the buffers live until the window is gone.
#include "fMain.h"

#include "fDepts.h"
#include "fTaxes.h"
#include "fUsers.h"
#include "uRegisterAction.h"

#include <cstdint>
#include <vector>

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
