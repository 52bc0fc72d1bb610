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
#include <QTreeWidget>

#include <cstring>

namespace {

constexpr int kNameLength = 14;
constexpr int kBarcodeLength = 13;
// A password is the cashier's 32-bit PASSWORD written in decimal; nine
// digits always fit.
constexpr int kPasswordLength = 9;
const QString kHiddenPassword = QStringLiteral("***");

} // namespace

TFmUsers::TFmUsers(QWidget* owner) : TFmListEditor(owner, QStringLiteral("Кассиры"), 447, 337) {
    setObjectName(QStringLiteral("FmUsers"));
    uiUserList = new QTreeWidget(this);
    uiUserList->setObjectName(QStringLiteral("uiUserList"));
    uiUserList->setColumnCount(2);
    uiUserList->setHeaderHidden(true);
    uiUserList->setRootIsDecorated(false);
    // The two columns share the list's width.
    uiUserList->header()->setMinimumSectionSize(1);
    uiUserList->header()->setSectionResizeMode(QHeaderView::Stretch);
    uiUserList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    uiPassword->setEnabled(false);
    uiPwdBtn = new QPushButton(QStringLiteral("Сменить"), passwordRow);
    uiPwdBtn->setObjectName(QStringLiteral("uiPwdBtn"));
    passwordLayout->addWidget(uiPassword, 1);
    passwordLayout->addWidget(uiPwdBtn);
    AddEditorRow(QStringLiteral("Пароль:"), passwordRow);

    uiAutoStart = new QCheckBox(QStringLiteral("Автостарт (S):"), uiEditPanel);
    uiAutoStart->setObjectName(QStringLiteral("uiAutoStart"));
    AddEditorRow(QString(), uiAutoStart);
    uiActive = new QCheckBox(QStringLiteral("Активный (A):"), uiEditPanel);
    uiActive->setObjectName(QStringLiteral("uiActive"));
    AddEditorRow(QString(), uiActive);

    connect(uiPwdBtn, &QPushButton::clicked, this, Guarded([this] { uiPwdBtnClick(); }));
    connect(uiAutoStart, &QCheckBox::toggled, this, Guarded([this] { uiAutoStartClick(); }));
    FormCreate();
}

void TFmUsers::FormCreate() {
    uiName->setMaxLength(kNameLength);
    uiBarcode->setMaxLength(kBarcodeLength);
    uiPassword->setMaxLength(kPasswordLength);
    uiPassword->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), uiPassword));
    Showing = false;
}

QString TFmUsers::FlagsText(const _KorvelaUser& user) const {
    QString text;
    if (user.FLAGS & kActiveFlag)
        text += QLatin1Char('A');
    if (user.NUMBER == AutoStartUser)
        text += QLatin1Char('S');
    return text;
}

void TFmUsers::FillList() {
    uiUserList->setUpdatesEnabled(false);
    uiUserList->clear();
    for (const _KorvelaUser& user : Users)
        uiUserList->addTopLevelItem(
            new QTreeWidgetItem(QStringList{FieldText(user.NAME), FlagsText(user)}));
    uiUserList->setUpdatesEnabled(true);
}

void TFmUsers::SetData(const void* users, const void* userCfg) {
    AutoStartUser = static_cast<const uint8_t*>(userCfg)[0];
    Users = UnpackRecords(users, kShownUsers, kPackedUserSize, zt_korvela_unpack_user);
    FillList();
}

void TFmUsers::ShowSelected() {
    Showing = true;
    const _KorvelaUser& user = Users.at(static_cast<std::size_t>(SelectedIndex()));
    uiName->setText(FieldText(user.NAME));
    uiBarcode->setText(FieldText(user.BARCODE));
    uiActive->setChecked(user.FLAGS & kActiveFlag);
    uiAutoStart->setChecked(user.NUMBER == AutoStartUser);
    uiPassword->setText(kHiddenPassword);
    uiPassword->setEnabled(false);
    Showing = false;
}

void TFmUsers::uiPwdBtnClick() {
    uiPassword->setEnabled(true);
    uiPassword->clear();
}

void TFmUsers::uiAutoStartClick() {
    if (!Showing && !uiAutoStart->isChecked())
        AutoStartUser = 0;
}

bool TFmUsers::CheckInput() {
    if (!CheckName(uiName->text()))
        return false;
    if (!uiPassword->isEnabled())
        return true;
    if (TrimBlanks(uiPassword->text()).isEmpty()) {
        ShowMessage(QStringLiteral("Пароль не может быть пустым"));
        return false;
    }
    return true;
}

void TFmUsers::ApplySelected() {
    _KorvelaUser& user = Users.at(static_cast<std::size_t>(SelectedIndex()));
    SetFieldText(user.NAME, TrimBlanks(uiName->text()), kNameLength);
    SetFieldText(user.BARCODE, TrimBlanks(uiBarcode->text()), kBarcodeLength);
    user.FLAGS = static_cast<uint8_t>(uiActive->isChecked() ? (user.FLAGS | kActiveFlag)
                                                            : (user.FLAGS & ~kActiveFlag));
    if (uiAutoStart->isChecked())
        AutoStartUser = user.NUMBER;
    if (uiPassword->isEnabled()) {
        // Only digits can be typed; anything else leaves the password as read.
        bool ok = false;
        const uint32_t password = TrimBlanks(uiPassword->text()).toUInt(&ok);
        if (ok)
            user.PASSWORD = password;
    }
    uiPassword->setText(kHiddenPassword);
    uiPassword->setEnabled(false);
    FillList();
}

void TFmUsers::ReadFromDevice() {
    uint8_t users[kUsersImageSize];
    _KorvelaUserCfg cfg{};
    if (ReadFromRegister({[&](ZtKorvelaHandle d) { return zt_korvela_read_users(d, users); },
                          [&](ZtKorvelaHandle d) { return zt_korvela_read_usercfg(d, &cfg); }})) {
        const uint8_t setting[2] = {cfg.AUTOSTART_USER, cfg.AUX};
        SetData(users, setting);
    }
}

void TFmUsers::WriteToDevice() {
    uint8_t users[kUsersImageSize];
    const _KorvelaUserCfg cfg{AutoStartUser, 0};
    if (!RunRegisterAction({{[&](ZtKorvelaHandle d) { return zt_korvela_read_users(d, users); },
                             TRegisterMessage::Sync},
                            {[&](ZtKorvelaHandle) {
                                 return PackRecords(users, Users, kPackedUserSize,
                                                    zt_korvela_pack_user);
                             },
                             TRegisterMessage::Convert},
                            {[&](ZtKorvelaHandle d) { return zt_korvela_write_users(d, users); },
                             TRegisterMessage::Save},
                            {[&](ZtKorvelaHandle d) { return zt_korvela_write_usercfg(d, &cfg); },
                             TRegisterMessage::Save}}))
        return;
    ShowRegisterMessage(TRegisterMessage::SaveDone);
}
