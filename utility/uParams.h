// The register's address and port for the whole run, kept in config.ini
// (section "device", keys "address" and "port"); see ParamsFile for where.
// Used on the GUI thread only; the goods transfer hands copies to its worker.
#pragma once

#include <QString>

#include <cstdint>

// The register's host, as the operator entered it.
extern QString DeviceAddress;
// The register's TCP port as entered; connections use its low 16 bits.
extern int DevicePort;

// A private address, so that a fresh install never reaches out of the LAN.
inline const QString kDefaultDeviceAddress = QStringLiteral("192.168.1.100");
constexpr int kDefaultDevicePort = 8080;

// The port a connection passes: the low 16 bits of DevicePort.
inline uint16_t DeviceConnectPort() {
    return static_cast<uint16_t>(static_cast<uint32_t>(DevicePort) & 0xFFFFu);
}

// config.ini in the executable's folder when the user may write that file
// (or, while it does not exist, create it there); otherwise (an installed
// program, a config.ini made read-only) config.ini in the user's
// configuration folder (QStandardPaths::AppConfigLocation).  A config.ini
// beside the executable that the user may write but not read stays the
// choice: a save refuses it, naming it, rather than lose its other lines.
// SetParamsFile overrides both.
QString ParamsFile();
// Points LoadParams and SaveParams at another file (tests); empty restores
// the choice above.
void SetParamsFile(const QString& path);

// Stands in for the executable's folder (tests); empty restores it.
void SetProgramFolder(const QString& folder);

// Reads the file: a missing file or key keeps the current value, and a port
// that is not a 32-bit integer keeps the current port.  A user's file that
// does not exist yet reads as the config.ini beside the executable.
void LoadParams();
// Writes both values into the file in one write, creating it (a user's file
// starts as a copy of the one beside the executable); every other line stays.
// Throws EIniFileException, naming the file, when it cannot be written or
// when it exists but cannot be read; the file is then as it was.
void SaveParams();
