#include "uParams.h"

#include "FileWrite.h"
#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString DeviceAddress = kDefaultDeviceAddress;
int DevicePort = kDefaultDevicePort;

namespace {

const QString kSection = QStringLiteral("device");
const QString kAddressKey = QStringLiteral("address");
const QString kPortKey = QStringLiteral("port");
const QString kFileName = QStringLiteral("config.ini");

QString& paramsFileOverride() {
    static QString path;
    return path;
}

QString& programFolderOverride() {
    static QString folder;
    return folder;
}

QString programFile() {
    const QString folder = programFolderOverride().isEmpty()
                               ? QCoreApplication::applicationDirPath()
                               : programFolderOverride();
    return QDir(folder).filePath(kFileName);
}

bool isUsersFile(const QString& path) {
    return paramsFileOverride().isEmpty() && path != programFile();
}

// The file beside the executable whose values a file of the user's own starts
// from, when there is one.
QString seedFile() {
    const QString seed = programFile();
    return QFileInfo::exists(seed) ? seed : QString();
}

void readFrom(const QString& path) {
    const TIniFile ini(path);
    DeviceAddress = ini.ReadString(kSection, kAddressKey, DeviceAddress);
    DevicePort = ini.ReadInteger(kSection, kPortKey, DevicePort);
}

} // namespace

QString ParamsFile() {
    if (!paramsFileOverride().isEmpty())
        return paramsFileOverride();
    const QString besideProgram = programFile();
    if (MayWriteFile(besideProgram))
        return besideProgram;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(kFileName);
}

void SetParamsFile(const QString& path) {
    paramsFileOverride() = path;
}

void SetProgramFolder(const QString& folder) {
    programFolderOverride() = folder;
}

void LoadParams() {
    const QString path = ParamsFile();
    if (isUsersFile(path) && !QFileInfo::exists(path)) {
        if (const QString seed = seedFile(); !seed.isEmpty())
            readFrom(seed);
    }
    readFrom(path);
}

void SaveParams() {
    const QString path = ParamsFile();
    TIniFile ini(path);
    if (isUsersFile(path)) {
        // The user's own file starts as a copy of the one beside the program,
        // so its other sections and keys carry over.  A failure shows in the
        // write below, which names the file.
        QDir().mkpath(QFileInfo(path).absolutePath());
        ini.SetSeedFile(seedFile());
    }
    // Both keys in one write: a save that fails changes neither.
    ini.WriteStrings(kSection,
                     {{kAddressKey, DeviceAddress}, {kPortKey, QString::number(DevicePort)}});
}
