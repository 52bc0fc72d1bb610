#include "uParams.h"

#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>

QString DeviceAddress = kDefaultDeviceAddress;
int DevicePort = kDefaultDevicePort;

namespace {

const QString kSection = QStringLiteral("device");
const QString kAddressKey = QStringLiteral("address");
const QString kPortKey = QStringLiteral("port");

QString& paramsFileOverride() {
    static QString path;
    return path;
}

} // namespace

QString ParamsFile() {
    if (!paramsFileOverride().isEmpty())
        return paramsFileOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config.ini"));
}

void SetParamsFile(const QString& path) {
    paramsFileOverride() = path;
}

void LoadParams() {
    const TIniFile ini(ParamsFile());
    DeviceAddress = ini.ReadString(kSection, kAddressKey, DeviceAddress);
    DevicePort = ini.ReadInteger(kSection, kPortKey, DevicePort);
}

void SaveParams() {
    TIniFile ini(ParamsFile());
    ini.WriteString(kSection, kAddressKey, DeviceAddress);
    ini.WriteInteger(kSection, kPortKey, DevicePort);
}
