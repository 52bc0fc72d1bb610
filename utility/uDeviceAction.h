// One register action's connection: opened from the settings when made,
// closed on every path when it goes out of scope.
#pragma once

#include <zt_korvela.h>

#include <QString>

class TDeviceAction {
public:
    // Opens with DeviceAddress (8-bit ANSI text) and the low 16 bits of DevicePort.
    TDeviceAction();
    ~TDeviceAction();
    TDeviceAction(const TDeviceAction&) = delete;
    TDeviceAction& operator=(const TDeviceAction&) = delete;

    // The socket error of the connection, 0 when it is up.
    int LastError() const;
    ZtKorvelaHandle Handle() const { return device_; }
    // Closes now (later calls and the destructor do nothing).
    void Close();

private:
    ZtKorvelaHandle device_ = nullptr;
};

// Shows a message with one OK button whose "%d" is the code.
void ShowCodeMessage(const QString& format, int code);
