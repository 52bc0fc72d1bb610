// The register's own network settings: its IPv4 address, subnet mask,
// gateway and DNS server.  The address through which the program reaches
// the register is the program's setting and is not changed here.
#pragma once

#include "fRegisterEditor.h"

#include <cstdint>
#include <vector>

class QLineEdit;
class QPushButton;

// Reads the register's network record into a 256-byte buffer (its first 16
// bytes) through one connection; false after showing the failure.
bool ReadNetworkData(std::vector<uint8_t>& buffer);

class TFmNetConfig : public TFmRegisterEditor {
    Q_OBJECT
public:
    explicit TFmNetConfig(QWidget* owner);

    QLineEdit* uiAddr;
    QLineEdit* uiMask;
    QLineEdit* uiGate;
    QLineEdit* uiDNS;
    QPushButton* cxButton1;

    // Shows the 16 bytes of a network record as the register keeps it.
    void ShowNetwork(const void* record);
    void ReadNetwork();
    // True when inet_addr takes all four texts; else shows the message of the
    // first refused one.  255.255.255.255 is refused: inet_addr cannot tell
    // it from an error.
    bool CheckAddresses();
    void WriteNetwork();
    // "Загрузить": ReadNetwork.  "Выгрузить": WriteNetwork once
    // CheckAddresses accepted the four texts.
    void ReadFromDevice() override;
    void WriteToDevice() override;
};
