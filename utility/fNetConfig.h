// The register's own network settings: its IPv4 address, subnet mask,
// gateway and DNS server.  The address through which the program reaches
// the register is the program's setting and is not changed here.
#pragma once

#include "fRegisterEditor.h"

#include <cstdint>
#include <utility>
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
    // first refused one.  A typed 255.255.255.255 is refused: inet_addr
    // cannot tell it from an error.  A text left as shown is not parsed: it
    // goes back with the bytes read.
    bool CheckAddresses();
    void WriteNetwork();
    // "Загрузить": ReadNetwork.  "Выгрузить": WriteNetwork once
    // CheckAddresses accepted the four texts.
    void ReadFromDevice() override;
    void WriteToDevice() override;

private:
    // The address of one edit: the bytes read while it shows them, else
    // inet_addr of its text.
    uint32_t Address(const QLineEdit* edit) const;
    // The text and bytes shown, while the edit still holds that text.
    const std::pair<QString, uint32_t>* AsShown(const QLineEdit* edit) const;
    std::vector<std::pair<const QLineEdit*, std::pair<QString, uint32_t>>> shown_;
};
