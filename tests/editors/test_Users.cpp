// The cashiers window against the simulated register.
#include "EditorFixture.h"
#include "fUsers.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using korvela_sim::Behaviour;

// The record is zero-initialised and strncpy copies at most size − 1 bytes, so NAME and BARCODE
// always end in a zero.
_KorvelaUser User(uint8_t number, const char* name, const char* barcode, uint8_t flags,
                  uint32_t password = 0) {
    _KorvelaUser u{};
    u.NUMBER = number;
    // AUX is given a value derived from the number so a byte the form does not edit can be checked
    // for survival.
    u.AUX = uint8_t(number + 0x40);
    std::strncpy(u.NAME, name, sizeof u.NAME - 1);
    std::strncpy(u.BARCODE, barcode, sizeof u.BARCODE - 1);
    u.FLAGS = flags;
    u.PASSWORD = password;
    return u;
}

class UsersTest : public EditorTest {
protected:
    // Sixteen 32-byte records make 512 bytes, while the window shows only the first eight.
    Bytes image; // all sixteen records as the register holds them
    std::unique_ptr<TFmUsers> form;

    // Seeds the register directly, loads the window from it, then clears the received frames so
    // each test counts only its own.
    void SetUp() override {
        EditorTest::SetUp();
        std::vector<_KorvelaUser> u(16);
        u[0] = User(1, "\xc8\xe2\xe0\xed\xee\xe2", "460000000010", 0x04 | 0x01, 1111); // Иванов
        u[1] = User(2, "Petrov", "", 0x00, 2222);
        u[2] = User(3, "Sidorov", "123456789012", 0x04 | 0x80, 3333);
        // u[3..7] are empty slots
        u[8] = User(9, "Ninth", "", 0x04, 9999);
        u[15] = User(16, "Last", "", 0x04, 16);
        image = Pack(u, 32, 512, zt_korvela_pack_user);
        // Byte 0 makes cashier 3 the auto-start cashier, and byte 1, 0x77, lets tests see whether
        // the byte is carried through untouched.
        const _KorvelaUserCfg cfg{3, 0x77};
        Direct([&](ZtKorvelaHandle d) {
            ASSERT_EQ(zt_korvela_write_users(d, image.data()), 0);
            ASSERT_EQ(zt_korvela_write_usercfg(d, &cfg), 0);
        });
        form = std::make_unique<TFmUsers>(nullptr);
        form->ReadFromDevice();
        sim().clear_received();
    }

    Bytes RegisterUsers() { return ReadBack(zt_korvela_read_users, 512); }
    Bytes RegisterCfg() { return ReadBack(zt_korvela_read_usercfg, 2); }
    void Select(int row) { form->uiUserList->setCurrentItem(form->uiUserList->topLevelItem(row)); }
    QString Cell(int row, int column) const {
        return form->uiUserList->topLevelItem(row)->text(column);
    }
    QStringList FlagsColumn() const {
        QStringList out;
        for (int i = 0; i < form->uiUserList->topLevelItemCount(); ++i)
            out << Cell(i, 1);
        return out;
    }
};

TEST_F(UsersTest, EightRowsWithNamesAndFlags) {
    ASSERT_TRUE(rec->shown.empty());
    ASSERT_EQ(form->uiUserList->topLevelItemCount(), 8);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("Иванов"));
    EXPECT_EQ(Cell(4, 0), QString());
    // "A" follows the 0x04 bit. "S" marks the row whose NUMBER equals AutoStartUser, here 3, so
    // bits 0x01 and 0x80 show nothing.
    EXPECT_EQ(FlagsColumn(), (QStringList{"A", "", "AS", "", "", "", "", ""}));
    EXPECT_EQ(form->AutoStartUser, 3);
    EXPECT_EQ(form->SelectedIndex(), -1);
    // The name editor takes 14 characters and the barcode editor 13.
    EXPECT_EQ(form->uiName->maxLength(), 14);
    EXPECT_EQ(form->uiBarcode->maxLength(), 13);
    EXPECT_FALSE(form->uiPassword->isEnabled());
}

TEST_F(UsersTest, WithoutAutoStartCashierEveryEmptySlotIsMarked) {
    const uint8_t cfg[2] = {0, 0};
    form->SetData(image.data(), cfg);
    // With AutoStartUser 0, every empty slot also has NUMBER 0 and so shows "S", while cashier 3
    // loses its "S" although its 0x80 bit is still set.
    EXPECT_EQ(FlagsColumn(), (QStringList{"A", "", "A", "S", "S", "S", "S", "S"}));
    Select(5);
    EXPECT_TRUE(form->uiAutoStart->isChecked());
    EXPECT_EQ(form->AutoStartUser, 0); // showing is not a click
    form->uiName->setText(QStringLiteral("New"));
    form->uiApplyClick();
    EXPECT_EQ(form->AutoStartUser, 0); // the slot's NUMBER is 0
    EXPECT_EQ(form->Users[5].NUMBER, 0);
    EXPECT_STREQ(form->Users[5].NAME, "New");
}

TEST_F(UsersTest, SelectingShowsTheCashierWithThePasswordHidden) {
    Select(2);
    EXPECT_EQ(form->uiName->text(), QStringLiteral("Sidorov"));
    // Only the first 12 characters are checked, since the unpacked barcode text may be longer than
    // the stored digits.
    EXPECT_EQ(form->uiBarcode->text().left(12), QStringLiteral("123456789012"));
    EXPECT_TRUE(form->uiActive->isChecked());
    EXPECT_TRUE(form->uiAutoStart->isChecked());
    EXPECT_EQ(form->uiPassword->text(), QStringLiteral("***"));
    EXPECT_FALSE(form->uiPassword->isEnabled());
    Select(1); // selecting another row does not clear the auto-start cashier
    EXPECT_FALSE(form->uiAutoStart->isChecked());
    EXPECT_EQ(form->AutoStartUser, 3);
}

TEST_F(UsersTest, ApplyStoresTrimmedTextsAndTheActiveBitOnly) {
    Select(2);
    form->uiName->setText(QStringLiteral("  Сидоров \t"));
    form->uiBarcode->setText(QStringLiteral(" 98765 "));
    form->uiActive->setChecked(false);
    form->uiApply->click();
    const _KorvelaUser& u = form->Users[2];
    EXPECT_STREQ(u.NAME, "\xd1\xe8\xe4\xee\xf0\xee\xe2");
    EXPECT_STREQ(u.BARCODE, "98765");
    // Apply changes only the 0x04 bit: clearing Active removes it and leaves 0x80, dropping the
    // former 0x05-style extras of the record as they were.
    EXPECT_EQ(u.FLAGS, 0x80); // only 0x04 went
    // The password was never opened for change, so the stored value stays as read.
    EXPECT_EQ(u.PASSWORD, 3333u);
    EXPECT_EQ(u.NUMBER, 3);
    EXPECT_TRUE(rec->shown.empty());
    EXPECT_EQ(Cell(2, 0), QStringLiteral("Сидоров"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("S"));
    // After apply no row is selected, so SelectedIndex returns −1.
    EXPECT_EQ(form->SelectedIndex(), -1); // the list was rebuilt

    Select(1);
    form->uiName->setText(QString(14, QLatin1Char('n')));
    form->uiApplyClick();
    // A name exactly at the 14-character limit is stored whole.
    EXPECT_EQ(QByteArray(form->Users[1].NAME), QByteArray(14, 'n'));
}

TEST_F(UsersTest, BlankNameOrPasswordIsRefused) {
    // The full set of records is copied to prove that refused applies change none of the first
    // eight.
    const auto before = form->Users;
    Select(0);
    form->uiName->setText(QStringLiteral(" \t "));
    form->uiApplyClick();
    form->uiName->setText(QStringLiteral("Name"));
    // The change button enables the password editor and empties it.
    form->uiPwdBtn->click();
    EXPECT_TRUE(form->uiPassword->isEnabled());
    EXPECT_TRUE(form->uiPassword->text().isEmpty());
    form->uiApplyClick();
    form->uiPassword->setText(QStringLiteral("  "));
    form->uiApplyClick();
    // A blank name and an empty or blank password are each refused with their own message, checked
    // in this order.
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Имя не может быть пустым"),
                                       QStringLiteral("Пароль не может быть пустым"),
                                       QStringLiteral("Пароль не может быть пустым")}));
    EXPECT_EQ(std::memcmp(before.data(), form->Users.data(), 8 * sizeof(_KorvelaUser)), 0);
    EXPECT_TRUE(form->uiPassword->isEnabled());
}

TEST_F(UsersTest, ChangedPasswordIsStoredAndHiddenAgain) {
    Select(1);
    form->uiPwdBtnClick();
    form->uiPassword->setText(QStringLiteral("4321"));
    form->uiApplyClick();
    EXPECT_TRUE(rec->shown.empty());
    EXPECT_EQ(form->Users[1].PASSWORD, 4321u);
    EXPECT_EQ(form->uiPassword->text(), QStringLiteral("***"));
    EXPECT_FALSE(form->uiPassword->isEnabled());
}

TEST_F(UsersTest, PasswordTakesEveryUnsigned32BitValueAndRefusesLarger) {
    form->show();
    const struct {
        const char* typed; // keys on the password edit
        const char* held;  // what the edit then holds
        int64_t stored;    // -1: refused with the message
    } cases[] = {
        {"0", "0", 0},
        {"1", "1", 1},
        {"999999999", "999999999", 999999999},
        {"1000000000", "1000000000", 1000000000},
        {"4294967295", "4294967295", 4294967295},
        {"4294967296", "4294967296", -1},
        {"9999999999", "9999999999", -1},
        {"123456789012", "123456789012", -1}, // never cut to fit
        {"12ab3", "123", 123},                // only digits can be typed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        rec->shown.clear();
        // The password is reset each pass so a refused case can show it unchanged.
        form->Users[1].PASSWORD = 2222;
        Select(1);
        form->uiPwdBtn->click();
        form->uiPassword->setFocus();
        QTest::keyClicks(form->uiPassword, QString::fromLatin1(c.typed));
        EXPECT_EQ(form->uiPassword->text(), QString::fromLatin1(c.held));
        form->uiApply->click();
        if (c.stored < 0) {
            EXPECT_EQ(Messages(),
                      QStringList{QStringLiteral("Пароль не может быть больше 4294967295")});
            EXPECT_EQ(form->Users[1].PASSWORD, 2222u);
            EXPECT_TRUE(form->uiPassword->isEnabled());
        } else {
            EXPECT_TRUE(rec->shown.empty());
            EXPECT_EQ(form->Users[1].PASSWORD, uint32_t(c.stored));
        }
        // Clearing the selection ends the pass so the next Select shows the record afresh.
        form->uiUserList->clearSelection();
    }
}

TEST_F(UsersTest, BarcodeKeepsItsStoredDigitsUntilChanged) {
    // Eight stored digits: unpack shows them with a check digit appended.
    Bytes eight = image;
    // Record index 1 starts at byte 32, and its barcode occupies bytes 2 to 7 of the record. The
    // digits are right-aligned with 0xFF filling the unused leading bytes.
    const uint8_t bcd[6] = {0xFF, 0xFF, 0x12, 0x34, 0x56, 0x70};
    std::memcpy(eight.data() + 32 + 2, bcd, 6);
    // The last byte of each record is the XOR of its other 31 bytes, so it is recomputed after the
    // barcode is patched.
    eight[63] = 0;
    for (int k = 32; k < 63; ++k)
        eight[63] ^= eight[size_t(k)];
    const uint8_t cfg[2] = {3, 0};
    form->SetData(eight.data(), cfg);
    Select(1);
    EXPECT_EQ(form->uiBarcode->text().left(8), QStringLiteral("12345670"));
    // Only the name changes, so the stored barcode bytes must survive the apply and save
    // unchanged.
    form->uiName->setText(QStringLiteral("Renamed")); // another field changes
    form->uiApplyClick();
    form->WriteToDevice();
    Bytes stored = RegisterUsers();
    EXPECT_EQ(Bytes(stored.begin() + 34, stored.begin() + 40), Bytes(bcd, bcd + 6));
    // The name starts at byte 10 of the record, which is byte 42 of the image.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stored[42])), "Renamed");
    uint8_t sum = 0;
    for (int k = 32; k < 63; ++k)
        sum ^= stored[size_t(k)];
    // The save recomputes the XOR check byte over the changed record.
    EXPECT_EQ(stored[63], sum);
    // A changed barcode is packed: its first 12 characters, right-aligned.
    form->SetData(stored.data(), cfg);
    Select(1);
    form->uiBarcode->setText(QStringLiteral("4006381"));
    form->uiApplyClick();
    form->WriteToDevice();
    stored = RegisterUsers();
    EXPECT_EQ(Bytes(stored.begin() + 34, stored.begin() + 40),
              (Bytes{0xFF, 0xFF, 0xF4, 0x00, 0x63, 0x81}));
}

// The register keeps a barcode as packed decimal digits, where a letter
// would turn into some other digit.  Letters typed or pasted into "ШК:"
// never reach the field, so none reaches the register.
TEST_F(UsersTest, BarcodeTakesDigitsOnlyTypedOrPasted) {
    form->show();
    // The window must be exposed before focus, key clicks and the paste shortcut reach the editor.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    struct Case {
        const char* what;
        QString typed;  // typed key by key into the emptied field
        QString pasted; // then pasted over the whole field
        QString shown;
        Bytes packed; // BARCODE of record 2 in the register
    };
    const Case cases[] = {
        {"typed letters",
         QStringLiteral("12AB34"),
         QString(),
         QStringLiteral("1234"),
         {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34}},
        {"typed blanks and signs",
         QStringLiteral(" 5-6.7 8"),
         QString(),
         QStringLiteral("5678"),
         {0xFF, 0xFF, 0xFF, 0xFF, 0x56, 0x78}},
        {"pasted letters are refused whole",
         QStringLiteral("1234"),
         QStringLiteral("56CD78"),
         QStringLiteral("1234"),
         {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34}},
        {"pasted Cyrillic letters",
         QStringLiteral("99"),
         QStringLiteral("12АВ34"),
         QStringLiteral("99"),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x99}},
        {"pasted digits are taken",
         QStringLiteral("1"),
         QStringLiteral("4006381"),
         QStringLiteral("4006381"),
         {0xFF, 0xFF, 0xF4, 0x00, 0x63, 0x81}},
    };
    // Each pass empties the field by hand, types, optionally pastes over everything, applies and
    // saves. It then checks the packed barcode both in the first frame sent and in the register.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(1);
        QLineEdit* edit = form->uiBarcode;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, c.typed);
        if (!c.pasted.isEmpty()) {
            QGuiApplication::clipboard()->setText(c.pasted);
            // Guards that the platform clipboard really holds the text before the paste is tested.
            ASSERT_EQ(QGuiApplication::clipboard()->text(), c.pasted);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(edit->text(), c.shown);
        form->uiApplyClick();
        // Earlier frames are dropped so the first block write found belongs to this save.
        sim().clear_received();
        form->WriteToDevice();
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка завершена")});
        rec->shown.clear();
        // The first block write carries the cashier image from its start.
        const std::vector<korvela_sim::Received> frames = sim().received();
        const auto write = std::find_if(frames.begin(), frames.end(), [](const auto& f) {
            return f.command == korvela_sim::kCmdWriteBlocks;
        });
        ASSERT_NE(write, frames.end());
        // The frame must cover at least records 0 and 1, which is 64 bytes, for bytes 34 to 39 to
        // be record 1's barcode.
        ASSERT_GE(write->data.size(), 64u);
        EXPECT_EQ(Bytes(write->data.begin() + 34, write->data.begin() + 40), c.packed);
        const Bytes stored = RegisterUsers();
        EXPECT_EQ(Bytes(stored.begin() + 34, stored.begin() + 40), c.packed);
    }
}

TEST_F(UsersTest, AutoStartMovesWithApplyAndClearsAtOnceWhenUnchecked) {
    Select(0);
    // Checking the box alone changes nothing until apply, which moves the auto-start cashier to
    // row 0's NUMBER 1.
    form->uiAutoStart->setChecked(true);
    form->uiApplyClick();
    EXPECT_EQ(form->AutoStartUser, 1);
    EXPECT_EQ(FlagsColumn(), (QStringList{"AS", "", "A", "", "", "", "", ""}));

    Select(0);
    form->uiAutoStart->click(); // unchecked by hand: no apply needed
    EXPECT_EQ(form->AutoStartUser, 0);
    form->WriteToDevice();
    EXPECT_EQ(RegisterCfg(), (Bytes{0, 0x77})); // byte 1 is carried as read
}

// The register's upper eight records are changed behind the window's back to show that a save
// rereads them instead of sending stale data.
TEST_F(UsersTest, SaveRebuildsTheFirstEightAndKeepsTheRegistersOtherEight) {
    // The register's records 9 to 16 change after the window was filled.
    Bytes later = image;
    std::vector<_KorvelaUser> tail(8);
    tail[0] = User(9, "Changed", "", 0);
    const Bytes packedTail = Pack(tail, 32, 256, zt_korvela_pack_user);
    // The packed tail replaces bytes 256 to 511, records 9 to 16.
    std::copy(packedTail.begin(), packedTail.end(), later.begin() + 256);
    Direct([&](ZtKorvelaHandle d) { ASSERT_EQ(zt_korvela_write_users(d, later.data()), 0); });

    const std::size_t connections = sim().connections();
    form->uiSaveClick();
    // The whole save, its fresh read and its writes, runs over a single connection.
    EXPECT_EQ(sim().connections(), connections + 1);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка завершена")});
    EXPECT_EQ(RegisterUsers(), later); // the first eight as read, the rest as now
    EXPECT_EQ(RegisterCfg(), (Bytes{3, 0x77}));
}

TEST_F(UsersTest, FailedSaveStepsReportTheirOwnMessage) {
    const QString status = QString::number(ZT_KORVELA_ERR_DEVICE_STATUS);
    struct Case {
        const char* name;
        int okBefore; // frames answered normally (the memory-map read first)
        QString message;
        std::size_t frames; // frames the register received
    };
    // Each case lets okBefore frames succeed and fails the next one, so the register receives
    // okBefore + 1 frames, the failing one being the last.
    const Case cases[] = {
        {"fresh read", 1, QStringLiteral("Ошибка синхронизации ") + status, 2},
        {"cashier write", 2, QStringLiteral("Ошибка выгрузки данных ") + status, 3},
        {"setting write", 4, QStringLiteral("Ошибка выгрузки данных ") + status, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec->shown.clear();
        sim().clear_received();
        sim().push(Behaviour::ok(), c.okBefore);
        sim().push(Behaviour::with_status(korvela_sim::kStatusBadRequest));
        form->WriteToDevice();
        EXPECT_EQ(Messages(), QStringList{c.message});
        // The setting is part of a block: read, then written.
        EXPECT_EQ(sim().received_count(), c.frames);
    }
    // With no connection at all, the connection message is shown and the window still holds its
    // eight records.
    Unreachable();
    rec->shown.clear();
    form->WriteToDevice();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка подключения 10061")});
    EXPECT_EQ(form->Users.size(), 8u);
}

TEST_F(UsersTest, FailedLoadKeepsEntriesAndAutoStart) {
    Select(0);
    form->uiName->setText(QStringLiteral("Kept"));
    form->uiAutoStart->setChecked(true);
    form->uiApplyClick();
    // The map read and the cashier read succeed, and the third frame fails.
    sim().push(Behaviour::ok(), 2); // map and cashier read
    sim().push(Behaviour::with_status(korvela_sim::kStatusBadRequest));
    form->uiLoad->click();
    EXPECT_EQ(
        Messages(),
        QStringList{QStringLiteral("Ошибка загрузки данных %1").arg(ZT_KORVELA_ERR_DEVICE_STATUS)});
    // Apply's changes to the name and the auto-start cashier survive the failed load.
    EXPECT_EQ(Cell(0, 0), QStringLiteral("Kept"));
    EXPECT_EQ(form->AutoStartUser, 1);
}

TEST_F(UsersTest, EnterInAnEditorClicksNoButton) {
    form->show();
    // A row is selected so the editors hold a cashier and Enter has something it could act on.
    Select(0);
    const std::size_t connections = sim().connections();
    for (QLineEdit* edit : {form->uiName, form->uiBarcode}) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
    }
    EXPECT_FALSE(form->uiPassword->isEnabled()); // not "Сменить"
    EXPECT_EQ(form->uiPassword->text(), QStringLiteral("***"));
    EXPECT_EQ(sim().connections(), connections); // not "Загрузить" or "Выгрузить"
    EXPECT_TRUE(rec->shown.empty());
}

} // namespace
