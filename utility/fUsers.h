// The cashiers window: the first eight of the register's sixteen cashiers,
// each with its name, card barcode and active flag, and the auto-start
// cashier.  The other eight records are never shown; a save keeps the
// register's current ones.
#pragma once

#include "fRegisterEditor.h"

#include <zt_korvela.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class TFmUsers : public TFmListEditor {
    Q_OBJECT
public:
    static constexpr int kShownUsers = 8;
    static constexpr std::size_t kPackedUserSize = 32;
    static constexpr std::size_t kUsersImageSize = 512; // all sixteen records
    static constexpr uint8_t kActiveFlag = 0x04;

    // Runs FormCreate.
    explicit TFmUsers(QWidget* owner);

    QTreeWidget* uiUserList; // name, then the flags text ("A", "S", "AS")
    QLineEdit* uiName;       // "Имя:"
    QLineEdit* uiBarcode;    // "ШК:"
    QLineEdit* uiPassword;   // "Пароль:", masked, enabled by "Сменить"
    QPushButton* uiPwdBtn;   // "Сменить"
    QCheckBox* uiAutoStart;  // "Автостарт (S):"
    QCheckBox* uiActive;     // "Активный (A):"

    // The window's copy of cashiers 1 to 8; row i of the list is entry i.
    std::vector<_KorvelaUser> Users;
    // NUMBER of the auto-start cashier, 0 for none (then every empty slot
    // counts as the auto-start cashier).
    uint8_t AutoStartUser = 0;
    // True only while ShowSelected loads the editors.
    bool Showing = false;
    // The largest password: PASSWORD is an unsigned 32-bit number.
    static constexpr uint32_t kMaxPassword = 0xFFFFFFFFu;

    void FormCreate();
    // Fills the window from the 512-byte cashier image and the 2-byte
    // cashier setting; no row is selected afterwards.
    void SetData(const void* users, const void* userCfg);
    void ShowSelected() override;
    // The name must not be blank, nor the password while it is being
    // changed; a password above kMaxPassword is refused.
    bool CheckInput() override;
    void ApplySelected() override;
    void ReadFromDevice() override;
    // Reads the cashier image afresh, puts the eight entries over its first
    // eight records, writes it and then the cashier setting.
    void WriteToDevice() override;

    void uiUserListClick() { ListClick(); }
    void uiPwdBtnClick();
    void uiAutoStartClick();

    // "A" for an active cashier, then "S" for the auto-start one.
    QString FlagsText(const _KorvelaUser& user) const;

private:
    void FillList();
    // Packs the eight entries into the first 256 bytes of `image`.
    int PackShown(uint8_t* image) const;
    // Records 1 to 8 as read, packed and unpacked: a field the operator did
    // not change goes back with the bytes read.
    std::vector<uint8_t> readImage_;
    std::vector<_KorvelaUser> read_;
    uint8_t cfgAux_ = 0; // byte 1 of the cashier setting, carried unchanged
    // What ShowSelected put into the editors.
    QString shownName_;
    QString shownBarcode_;
    bool shownActive_ = false;
};
