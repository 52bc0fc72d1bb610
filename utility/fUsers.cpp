/*
 * Edits the register's first eight cashier records in a list-and-editor window. SetData (or
 * ReadFromDevice through it) unpacks the records and the auto-start setting into Users and keeps
 * the bytes as read. ShowSelected loads one entry into the editors, and CheckInput and
 * ApplySelected write the edits back into Users. WriteToDevice packs the entries over a freshly
 * read image and saves it. The values kept by ShowSelected let ApplySelected touch only the fields
 * the operator changed, and the read copies let PackShown send unchanged fields back byte for
 * byte.
 */
#include "fUsers.h"

#include "Dialogs.h"
#include "ExceptionBox.h"
#include "uRegisterAction.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTreeWidget>

#include <cstddef>
#include <cstring>

namespace {

constexpr int kNameLength = 14;
constexpr int kBarcodeLength = 13;
const QString kHiddenPassword = QStringLiteral("***");

} // namespace

// FormCreate runs last, because it sets limits and validators on the editors created here.
TFmUsers::TFmUsers(QWidget* owner) : TFmListEditor(owner, QStringLiteral("Кассиры"), 447, 337) {
    setObjectName(QStringLiteral("FmUsers"));
    uiUserList = new QTreeWidget(this);
    uiUserList->setObjectName(QStringLiteral("uiUserList"));
    uiUserList->setColumnCount(2);
    uiUserList->setHeaderHidden(true);
    uiUserList->setRootIsDecorated(false);
    // The flags column is as wide as "AS" needs; the name takes the rest.
    QHeaderView* header = uiUserList->header();
    // With a one-pixel minimum the header keeps the narrow computed width instead of raising it to
    // the style's default minimum section size.
    header->setMinimumSectionSize(1);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(
        1, uiUserList->fontMetrics().horizontalAdvance(QStringLiteral("AS")) +
               2 * uiUserList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 6);
    uiUserList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    uiUserList->setAccessibleName(QStringLiteral("Кассиры"));
    SetList(uiUserList, 169);

    uiName = new QLineEdit(uiEditPanel);
    uiName->setObjectName(QStringLiteral("uiName"));
    AddEditorRow(QStringLiteral("Имя:"), uiName);
    uiBarcode = new QLineEdit(uiEditPanel);
    uiBarcode->setObjectName(QStringLiteral("uiBarcode"));
    AddEditorRow(QStringLiteral("ШК:"), uiBarcode);

    auto* passwordRow = new QWidget(uiEditPanel);
    auto* passwordLayout = new QHBoxLayout(passwordRow);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    uiPassword = new QLineEdit(passwordRow);
    uiPassword->setObjectName(QStringLiteral("uiPassword"));
    uiPassword->setEchoMode(QLineEdit::Password);
    // The password editor starts disabled and masked. Only the Сменить button enables it, and
    // being enabled is what makes CheckInput and ApplySelected treat a password as being changed.
    uiPassword->setEnabled(false);
    uiPwdBtn = new QPushButton(QStringLiteral("Сменить"), passwordRow);
    uiPwdBtn->setObjectName(QStringLiteral("uiPwdBtn"));
    passwordLayout->addWidget(uiPassword, 1);
    passwordLayout->addWidget(uiPwdBtn);
    AddEditorRow(QStringLiteral("Пароль:"), passwordRow, uiPassword);

    uiAutoStart = new QCheckBox(QStringLiteral("Автостарт (S):"), uiEditPanel);
    uiAutoStart->setObjectName(QStringLiteral("uiAutoStart"));
    AddEditorRow(QString(), uiAutoStart);
    uiActive = new QCheckBox(QStringLiteral("Активный (A):"), uiEditPanel);
    uiActive->setObjectName(QStringLiteral("uiActive"));
    AddEditorRow(QString(), uiActive);

    connect(uiPwdBtn, &QPushButton::clicked, this, Guarded([this] { uiPwdBtnClick(); }));
    // toggled also fires when ShowSelected sets the box, so uiAutoStartClick checks Showing before
    // it clears AutoStartUser.
    connect(uiAutoStart, &QCheckBox::toggled, this, Guarded([this] { uiAutoStartClick(); }));
    FormCreate();
}

void TFmUsers::FormCreate() {
    // SetFieldText in ApplySelected is given the same kNameLength and kBarcodeLength limits, so
    // the editor and the stored field agree on what fits.
    uiName->setMaxLength(kNameLength);
    uiBarcode->setMaxLength(kBarcodeLength);
    // The register keeps a barcode as packed decimal digits: any other
    // character would be stored as some digit.  Typed or pasted, a text
    // with one is not taken.
    uiBarcode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), uiBarcode));
    // A password is the cashier's 32-bit PASSWORD in decimal digits.  Their
    // count is not bound: a number too large is refused with a word rather
    // than cut.
    uiPassword->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), uiPassword));
    Showing = false;
}

QString TFmUsers::FlagsText(const _KorvelaUser& user) const {
    QString text;
    // The A test comes first, so an active auto-start cashier shows "AS", never "SA".
    if (user.FLAGS & kActiveFlag)
        text += QLatin1Char('A');
    if (user.NUMBER == AutoStartUser)
        text += QLatin1Char('S');
    return text;
}

void TFmUsers::FillList() {
    // Updates stay off while the rows are rebuilt, so the list repaints once. clear also drops the
    // selection.
    uiUserList->setUpdatesEnabled(false);
    uiUserList->clear();
    for (const _KorvelaUser& user : Users)
        uiUserList->addTopLevelItem(
            new QTreeWidgetItem(QStringList{FieldText(user.NAME), FlagsText(user)}));
    uiUserList->setUpdatesEnabled(true);
}

void TFmUsers::SetData(const void* users, const void* userCfg) {
    // userCfg holds two bytes: the auto-start NUMBER first, then a byte kept only so it can be
    // written back unchanged.
    AutoStartUser = static_cast<const uint8_t*>(userCfg)[0];
    cfgAux_ = static_cast<const uint8_t*>(userCfg)[1];
    // read_ and readImage_ come from the same input, so PackShown can compare each entry with what
    // was read and start from the exact bytes. The image copy covers 8 × 32 = 256 bytes, the first
    // half of the 512-byte image.
    Users = UnpackRecords(users, kShownUsers, kPackedUserSize, zt_korvela_unpack_user);
    read_ = Users;
    const auto* bytes = static_cast<const uint8_t*>(users);
    readImage_.assign(bytes, bytes + kShownUsers * kPackedUserSize);
    FillList();
}

void TFmUsers::ShowSelected() {
    Showing = true;
    // Users.at throws std::out_of_range when the selected index is not one of the entries. Showing
    // stays true while the check boxes are set, so their toggled signals leave AutoStartUser
    // alone.
    const _KorvelaUser& user = Users.at(static_cast<std::size_t>(SelectedIndex()));
    shownName_ = FieldText(user.NAME);
    shownBarcode_ = FieldText(user.BARCODE);
    shownActive_ = (user.FLAGS & kActiveFlag) != 0;
    uiName->setText(shownName_);
    uiBarcode->setText(shownBarcode_);
    uiActive->setChecked(shownActive_);
    uiAutoStart->setChecked(user.NUMBER == AutoStartUser);
    // The mask goes back and the editor is disabled again, so a half-typed password never carries
    // over to another cashier.
    uiPassword->setText(kHiddenPassword);
    uiPassword->setEnabled(false);
    Showing = false;
}

void TFmUsers::uiPwdBtnClick() {
    uiPassword->setEnabled(true);
    uiPassword->clear();
}

void TFmUsers::uiAutoStartClick() {
    // Only the operator's untick clears the auto-start cashier. Ticking does nothing here, because
    // ApplySelected sets AutoStartUser to the entry's NUMBER.
    if (!Showing && !uiAutoStart->isChecked())
        AutoStartUser = 0;
}

bool TFmUsers::CheckInput() {
    if (!CheckName(uiName->text()))
        return false;
    // A password that was not opened for change is not checked, so the mask text "***" never
    // reaches the number test.
    if (!uiPassword->isEnabled())
        return true;
    const QString password = TrimBlanks(uiPassword->text());
    if (password.isEmpty()) {
        ShowMessage(QStringLiteral("Пароль не может быть пустым"));
        return false;
    }
    bool ok = false;
    // toULongLong fails on text beyond 64 bits and the bound check catches the rest. For example,
    // "4294967295" passes, while "4294967296" is refused with the same message.
    const qulonglong value = password.toULongLong(&ok);
    if (!ok || value > kMaxPassword) {
        ShowMessage(QStringLiteral("Пароль не может быть больше %1").arg(kMaxPassword));
        return false;
    }
    return true;
}

void TFmUsers::ApplySelected() {
    _KorvelaUser& user = Users.at(static_cast<std::size_t>(SelectedIndex()));
    // An editor the operator left as shown leaves its field as it is.
    if (uiName->text() != shownName_)
        SetFieldText(user.NAME, TrimBlanks(uiName->text()), kNameLength);
    if (uiBarcode->text() != shownBarcode_)
        SetFieldText(user.BARCODE, TrimBlanks(uiBarcode->text()), kBarcodeLength);
    if (uiActive->isChecked() != shownActive_)
        user.FLAGS = static_cast<uint8_t>(uiActive->isChecked() ? (user.FLAGS | kActiveFlag)
                                                                : (user.FLAGS & ~kActiveFlag));
    // Left unticked, AutoStartUser stays as uiAutoStartClick left it: 0 after an untick, or
    // another cashier's NUMBER when this one never was the auto-start cashier.
    if (uiAutoStart->isChecked())
        AutoStartUser = user.NUMBER;
    // CheckInput let only digits up to kMaxPassword through.
    if (uiPassword->isEnabled())
        user.PASSWORD = static_cast<uint32_t>(TrimBlanks(uiPassword->text()).toULongLong());
    uiPassword->setText(kHiddenPassword);
    uiPassword->setEnabled(false);
    // The rows are rebuilt so that the flags column follows a moved S or a changed A.
    FillList();
}

void TFmUsers::ReadFromDevice() {
    uint8_t users[kUsersImageSize];
    _KorvelaUserCfg cfg{};
    // SetData runs only when ReadFromRegister reports success. The setting is passed in the same
    // two-byte order that SetData reads.
    if (ReadFromRegister({[&](ZtKorvelaHandle d) { return zt_korvela_read_users(d, users); },
                          [&](ZtKorvelaHandle d) { return zt_korvela_read_usercfg(d, &cfg); }})) {
        const uint8_t setting[2] = {cfg.AUTOSTART_USER, cfg.AUX};
        SetData(users, setting);
    }
}

int TFmUsers::PackShown(uint8_t* image) const {
    // Records 1 to 8 go back as they were read, but for the fields changed.
    std::memcpy(image, readImage_.data(), readImage_.size());
    // Each table entry names a field of _KorvelaUser by its offset. A nonzero result from
    // PackChanged is returned as it is, before any checksum is set.
    const int rc = PackChanged(image, Users, read_, kPackedUserSize, zt_korvela_pack_user,
                               {{offsetof(_KorvelaUser, NUMBER), 1, 0, 1},
                                {offsetof(_KorvelaUser, AUX), 1, 1, 1},
                                {offsetof(_KorvelaUser, BARCODE), 14, 2, 6},
                                {offsetof(_KorvelaUser, FLAGS), 1, 8, 1},
                                {offsetof(_KorvelaUser, NAME), 15, 10, 15},
                                {offsetof(_KorvelaUser, PASSWORD), 4, 25, 4}});
    if (rc)
        return rc;
    // A record that changed gets its checksum anew; one that did not keeps
    // the byte read, right or wrong.
    for (std::size_t i = 0; i < readImage_.size(); i += kPackedUserSize) {
        uint8_t* record = image + i;
        // Only the first 31 bytes are compared, because the last byte is the checksum. A record
        // that is equal there keeps its read checksum.
        if (std::memcmp(record, readImage_.data() + i, kPackedUserSize - 1) == 0)
            continue;
        uint8_t sum = 0;
        // The checksum is the XOR of the record's first 31 bytes. For example, bytes 0x01, 0x02
        // and 0x04 with all others zero give 0x07 in byte 31.
        for (std::size_t k = 0; k + 1 < kPackedUserSize; ++k)
            sum ^= record[k];
        record[kPackedUserSize - 1] = sum;
    }
    return 0;
}

void TFmUsers::WriteToDevice() {
    uint8_t users[kUsersImageSize];
    const _KorvelaUserCfg cfg{AutoStartUser, cfgAux_};
    // The read brings records 9 to 16 as the register now holds them. PackShown then replaces the
    // first 256 bytes with readImage_ plus the entries' changes, so only those eight records rest
    // on the earlier read. The setting is written after the records.
    if (!RunRegisterAction(
            {{[&](ZtKorvelaHandle d) { return zt_korvela_read_users(d, users); },
              TRegisterMessage::Sync},
             {[&](ZtKorvelaHandle) { return PackShown(users); }, TRegisterMessage::Convert},
             {[&](ZtKorvelaHandle d) { return zt_korvela_write_users(d, users); },
              TRegisterMessage::Save},
             {[&](ZtKorvelaHandle d) { return zt_korvela_write_usercfg(d, &cfg); },
              TRegisterMessage::Save}}))
        return;
    ShowRegisterMessage(TRegisterMessage::SaveDone);
}
