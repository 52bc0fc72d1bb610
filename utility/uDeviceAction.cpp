/*
 * Ties one zt_korvela connection handle to an object: the constructor opens it from the settings,
 * Close releases it, and the destructor calls Close.
 */
#include "uDeviceAction.h"

#include "CodePage1251.h"
#include "Conversions.h"
#include "Dialogs.h"
#include "uParams.h"

TDeviceAction::TDeviceAction() {
    const QByteArray host = ToAnsi(DeviceAddress);
    device_ = zt_korvela_open(host.constData(), DeviceConnectPort());
}

TDeviceAction::~TDeviceAction() {
    Close();
}

int TDeviceAction::LastError() const {
    return zt_korvela_getlasterror(device_);
}

void TDeviceAction::Close() {
    zt_korvela_close(device_);
    // Nulled so a later Close, including the destructor's, never passes the closed handle again.
    device_ = nullptr;
}

void ShowCodeMessage(const QString& format, int code) {
    ShowMessage(Format(format, {code}));
}
