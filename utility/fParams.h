// The settings window: the register's address and port.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TJvIPAddress;

class TFmParams : public QDialog {
    Q_OBJECT
public:
    explicit TFmParams(QWidget* owner);

    QLabel* Label1;
    TJvIPAddress* uiAddrEdit;
    QLabel* Label2;
    QLineEdit* uiPortEdit;
    QPushButton* uiSaveBtn;
    QPushButton* uiCloseBtn;

    void FormCreate();
    // Takes both edits into the settings and writes config.ini.  A port that
    // is not a whole number throws EConvertError after the address was taken.
    void uiSaveBtnClick();
};
