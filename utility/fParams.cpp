/*
 * Builds the settings dialog: an address edit and a digits-only port edit on one row, with
 * "Записать" and "Закрыть" below them. FormCreate then loads the current DeviceAddress and
 * DevicePort into the two edits. Saving copies both edits back into those settings and calls
 * SaveParams. The dialog ends with mrOk after any save attempt, or with mrClose from the close
 * button.
 */
#include "fParams.h"

#include "Conversions.h"
#include "Dialogs.h"
#include "ExceptionBox.h"
#include "IpAddressEdit.h"
#include "uParams.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

TFmParams::TFmParams(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FmParams"));
    setWindowTitle(QStringLiteral("Настройки"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    setFixedSize(386, 100);

    Label1 = new QLabel(QStringLiteral("Адрес ККМ:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    uiAddrEdit = new TJvIPAddress(this);
    uiAddrEdit->setObjectName(QStringLiteral("uiAddrEdit"));
    uiAddrEdit->setFixedWidth(150);
    Label2 = new QLabel(QStringLiteral("Порт:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    uiPortEdit = new QLineEdit(this);
    uiPortEdit->setObjectName(QStringLiteral("uiPortEdit"));
    uiPortEdit->setFixedWidth(61);
    // The pattern admits digits only, but it also admits the empty string, so an empty port still
    // reaches StrToInt in uiSaveBtnClick.
    uiPortEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), uiPortEdit));
    Label1->setBuddy(uiAddrEdit);
    Label2->setBuddy(uiPortEdit);

    uiSaveBtn = new QPushButton(QStringLiteral("Записать"), this);
    uiSaveBtn->setObjectName(QStringLiteral("uiSaveBtn"));
    // Being the default button, "Записать" is what Enter presses in either edit.
    uiSaveBtn->setDefault(true);
    uiCloseBtn = new QPushButton(QStringLiteral("Закрыть"), this);
    uiCloseBtn->setObjectName(QStringLiteral("uiCloseBtn"));

    auto* fields = new QHBoxLayout;
    fields->addWidget(Label1);
    fields->addWidget(uiAddrEdit);
    fields->addSpacing(16);
    fields->addWidget(Label2);
    fields->addWidget(uiPortEdit);
    fields->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(uiSaveBtn);
    buttons->addWidget(uiCloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // "Записать" closes the window whether or not the save went through.
    connect(uiSaveBtn, &QPushButton::clicked, this, [this] {
        // Any exception from uiSaveBtnClick is handled by GuardedCall, so control still comes back
        // here and reaches done(mrOk).
        GuardedCall([this] { uiSaveBtnClick(); });
        done(mrOk);
    });
    connect(uiCloseBtn, &QPushButton::clicked, this, [this] { done(mrClose); });

    FormCreate();
}

void TFmParams::FormCreate() {
    uiAddrEdit->SetText(DeviceAddress);
    uiPortEdit->setText(QString::number(DevicePort));
}

void TFmParams::uiSaveBtnClick() {
    // The address is stored before the port is converted. A port that StrToInt rejects therefore
    // leaves the new address in DeviceAddress and skips SaveParams.
    DeviceAddress = uiAddrEdit->Text();
    DevicePort = StrToInt(uiPortEdit->text());
    SaveParams();
}
