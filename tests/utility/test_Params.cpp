#include "CaseName.h"
#include "Dialogs.h"
#include "FileSizeLimit.h"
#include "IniFile.h"
#include "IpAddressEdit.h"
#include "MessageRecorder.h"
#include "PlainUser.h"
#include "SmallFileSystem.h"
#include "fParams.h"
#include "uParams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Every test starts from the built-in settings and a config.ini of its own in
// a fresh folder.  Nothing here connects anywhere.
class ParamsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("config.ini"));

    void SetUp() override {
        DeviceAddress = kDefaultDeviceAddress;
        DevicePort = kDefaultDevicePort;
        SetParamsFile(path);
    }
    void TearDown() override { SetParamsFile(QString()); }

    void put(const QByteArray& content) { ASSERT_TRUE(WriteTestFile(path, content)); }
    // Loads into the built-in settings, as a fresh start of the program would.
    void reload() {
        DeviceAddress = kDefaultDeviceAddress;
        DevicePort = kDefaultDevicePort;
        LoadParams();
    }
    QByteArray content() const { return ReadTestFile(path); }
};

TEST_F(ParamsTest, FileLivesBesideTheExecutable) {
    SetParamsFile(QString());
    EXPECT_EQ(ParamsFile(),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config.ini")));
}

TEST_F(ParamsTest, DefaultsArePrivateAddressAndPort8080) {
    EXPECT_EQ(DevicePort, 8080);
    // A dotted IPv4 address in a private range (checked, never connected to).
    const QStringList parts = DeviceAddress.split(u'.');
    ASSERT_EQ(parts.size(), 4) << DeviceAddress.toStdString();
    const int a = parts[0].toInt(), b = parts[1].toInt();
    EXPECT_TRUE(a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168))
        << DeviceAddress.toStdString();
}

struct LoadCase {
    const char* name;
    QByteArray file; // "<missing>": no file
    const char* address;
    int port;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadParamsCases : public ParamsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadParamsCases, ReadsWhatTheFileHolds) {
    const LoadCase& c = GetParam();
    if (c.file != "<missing>")
        put(c.file);
    LoadParams();
    EXPECT_EQ(DeviceAddress, c.address[0] ? QString::fromUtf8(c.address) : kDefaultDeviceAddress);
    EXPECT_EQ(DevicePort, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadParamsCases,
    ::testing::Values(
        LoadCase{"NoFile", "<missing>", "", 8080},
        LoadCase{"Both", "[device]\naddress=127.0.0.1\nport=5000\n", "127.0.0.1", 5000},
        LoadCase{"PortOfLetters", "[device]\naddress=127.0.0.2\nport=abc\n", "127.0.0.2", 8080},
        LoadCase{"PortTooBig", "[device]\nport=4294967296\n", "", 8080},
        LoadCase{"Port70000", "[device]\nport=70000\n", "", 70000},
        LoadCase{"OtherSection", "[net]\naddress=127.0.0.3\nport=1\n", "", 8080},
        LoadCase{"UpperCase", "[DEVICE]\nADDRESS=127.0.0.4\nPORT=6000\n", "127.0.0.4", 6000},
        LoadCase{"HostName", "[device]\naddress=register.invalid\n", "register.invalid", 8080}),
    CaseName<::testing::TestParamInfo<LoadCase>>);

TEST_F(ParamsTest, ConnectionsUseTheLow16BitsOfThePort) {
    const struct {
        int port;
        uint16_t connect;
    } cases[] = {{8080, 8080}, {70000, 4464}, {65535, 65535}, {65536, 0}, {-1, 65535}};
    for (const auto& c : cases) {
        DevicePort = c.port;
        EXPECT_EQ(DeviceConnectPort(), c.connect) << c.port;
    }
}

TEST_F(ParamsTest, WindowShowsTheSettings) {
    DeviceAddress = QStringLiteral("127.0.0.9");
    DevicePort = 70000;
    TFmParams form(nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Настройки"));
    EXPECT_EQ(form.uiAddrEdit->Text(), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(form.uiPortEdit->text(), QStringLiteral("70000"));
    EXPECT_EQ(form.uiSaveBtn->text(), QStringLiteral("Записать"));
    EXPECT_EQ(form.uiCloseBtn->text(), QStringLiteral("Закрыть"));
    EXPECT_EQ(form.size(), QSize(386, 100));
    EXPECT_EQ(form.uiAddrEdit->width(), 150);
    EXPECT_EQ(form.uiPortEdit->width(), 61);
}

TEST_F(ParamsTest, PortEditTakesDigitsOnly) {
    TFmParams form(nullptr);
    form.uiPortEdit->clear();
    QTest::keyClicks(form.uiPortEdit, QStringLiteral("8a0-8 0.1x"));
    EXPECT_EQ(form.uiPortEdit->text(), QStringLiteral("80801"));
}

TEST_F(ParamsTest, FirstSaveWritesTheFile) {
    LoadParams();
    ASSERT_FALSE(QFile::exists(path));
    MessageRecorder rec;
    TFmParams form(nullptr);
    form.uiSaveBtn->click();
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_TRUE(rec.shown.empty());
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("device"), QStringLiteral("address"), QString()),
              kDefaultDeviceAddress);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("device"), QStringLiteral("port"), 0), 8080);
}

TEST_F(ParamsTest, SaveTakesTheEditsAndRoundTrips) {
    MessageRecorder rec;
    TFmParams form(nullptr);
    form.uiAddrEdit->SetText(QStringLiteral("127.0.0.1"));
    form.uiPortEdit->setText(QStringLiteral("70000"));
    form.uiSaveBtn->click();
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_EQ(DeviceAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(DevicePort, 70000);
    EXPECT_EQ(DeviceConnectPort(), 4464);

    reload();
    EXPECT_EQ(DeviceAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(DevicePort, 70000);
}

TEST_F(ParamsTest, SaveKeepsTheFilesOtherLines) {
    put("; written by hand\n[device]\n; the register\naddress=127.0.0.5\ntimeout=30\nport=1\n"
        "\n[view]\nport=7\n");
    LoadParams();
    TFmParams form(nullptr);
    form.uiPortEdit->setText(QStringLiteral("2"));
    form.uiSaveBtn->click();
    EXPECT_EQ(content(), QByteArray("; written by hand\n[device]\n; the register\n"
                                    "address=127.0.0.5\ntimeout=30\nport=2\n\n[view]\nport=7\n"));
}

TEST_F(ParamsTest, CloseAfterEditsChangesNothing) {
    put("[device]\naddress=127.0.0.5\nport=5000\n");
    LoadParams();
    TFmParams form(nullptr);
    form.uiAddrEdit->SetText(QStringLiteral("127.0.0.6"));
    form.uiPortEdit->setText(QStringLiteral("6000"));
    form.uiCloseBtn->click();
    EXPECT_EQ(form.result(), mrClose);
    EXPECT_EQ(DeviceAddress, QStringLiteral("127.0.0.5"));
    EXPECT_EQ(DevicePort, 5000);
    EXPECT_EQ(content(), QByteArray("[device]\naddress=127.0.0.5\nport=5000\n"));
}

// An empty port (or one beyond 32 bits) shows the conversion error and closes
// the window; the address is taken for this run, the port and the file stay.
TEST_F(ParamsTest, PortThatIsNotAnIntegerShowsTheConversionError) {
    for (const char* port : {"", "99999999999"}) {
        put("[device]\naddress=127.0.0.5\nport=5000\n");
        LoadParams();
        MessageRecorder rec;
        TFmParams form(nullptr);
        form.uiAddrEdit->SetText(QStringLiteral("127.0.0.7"));
        form.uiPortEdit->setText(QString::fromUtf8(port));
        form.uiSaveBtn->click();
        EXPECT_EQ(form.result(), mrOk) << port;
        ASSERT_EQ(rec.shown.size(), 1u) << port;
        EXPECT_EQ(rec.shown[0].kind, TMessageRequest::Kind::Exception);
        EXPECT_EQ(rec.shown[0].text,
                  QStringLiteral("'%1' — недопустимое целое число").arg(QString::fromUtf8(port)))
            << port;
        EXPECT_EQ(DeviceAddress, QStringLiteral("127.0.0.7")) << port;
        EXPECT_EQ(DevicePort, 5000) << port;
        EXPECT_EQ(content(), QByteArray("[device]\naddress=127.0.0.5\nport=5000\n")) << port;
    }
}

TEST_F(ParamsTest, UnwritableFileShowsTheErrorNamingIt) {
    const QString badPath = dir.filePath(QStringLiteral("no-such-folder/config.ini"));
    SetParamsFile(badPath);
    MessageRecorder rec;
    TFmParams form(nullptr);
    form.uiPortEdit->setText(QStringLiteral("9000"));
    form.uiSaveBtn->click();
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(rec.shown[0].kind, TMessageRequest::Kind::Exception);
    EXPECT_TRUE(rec.shown[0].text.contains(badPath)) << rec.shown[0].text.toStdString();
    EXPECT_EQ(DevicePort, 9000);
}

// Where config.ini lives: beside the program while its folder lets the user
// write, else in the user's configuration folder.  The configuration folder is
// a temporary one; the program's folder is one of the test's own.
class ParamsLocationTest : public ParamsTest {
protected:
    QTemporaryDir home;
    QTemporaryDir program;
    QString programIni = program.filePath(QStringLiteral("config.ini"));
    QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");

    void SetUp() override {
        ParamsTest::SetUp();
        SetParamsFile(QString());
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override {
        QFile::setPermissions(program.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetProgramFolder(QString());
        if (oldConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfigHome);
        ParamsTest::TearDown();
    }

    void setMode(const QString& file, QFile::Permissions mode) {
        ASSERT_TRUE(QFile::setPermissions(file, mode)) << file.toStdString();
    }
    static constexpr QFile::Permissions kReadOnlyFile = QFile::ReadOwner | QFile::ReadGroup;
    static constexpr QFile::Permissions kWritableFile = kReadOnlyFile | QFile::WriteOwner;
    static constexpr QFile::Permissions kReadOnlyFolder = QFile::ReadOwner | QFile::ExeOwner;
    static constexpr QFile::Permissions kWritableFolder = kReadOnlyFolder | QFile::WriteOwner;

    bool inUsersFolder(const QString& file) const {
        return file.startsWith(home.path() + u'/') && file.endsWith(QStringLiteral("/config.ini"));
    }

    // The operator's way: the port typed over the old one, then Enter, which
    // presses "Записать".  Returns the messages shown.
    std::vector<TMessageRequest> saveWithKeys(const QString& port) {
        MessageRecorder rec;
        TFmParams form(nullptr);
        form.show();
        form.uiPortEdit->setFocus();
        QTest::keyClick(form.uiPortEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(form.uiPortEdit, port);
        QTest::keyClick(form.uiPortEdit, Qt::Key_Return);
        EXPECT_EQ(form.result(), mrOk);
        EXPECT_FALSE(form.isVisible());
        return rec.shown;
    }
    // The one message a refused save shows: the exception box naming the file.
    static void expectRefusal(const std::vector<TMessageRequest>& shown, const QString& text) {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, TMessageRequest::Kind::Exception);
        EXPECT_EQ(shown[0].text, text);
    }
    // config.ini with these bytes in a folder made read-only, taken as the
    // program's; the settings start from the file.
    void configInReadOnlyProgramFolder(const QString& folder, const QByteArray& bytes) {
        const QString ini = folder + QStringLiteral("/config.ini");
        ASSERT_TRUE(WriteTestFile(ini, bytes));
        SetProgramFolder(folder);
        setMode(folder, kReadOnlyFolder);
        ASSERT_EQ(ParamsFile(), ini);
        LoadParams();
    }
    static void expectBytes(const QString& file, const QByteArray& bytes) {
        const QByteArray now = ReadTestFile(file);
        EXPECT_TRUE(now == bytes) << now.size() << " bytes, not " << bytes.size();
    }
    // A config.ini as people keep it: notes, other sections, some 100 KB.
    static QByteArray largeConfig() {
        QByteArray text = "; the shop's register\n[device]\naddress=127.0.0.5\nport=5000\n\n";
        for (int i = 0; text.size() < 102000; ++i)
            text += "[note" + QByteArray::number(i) + "]\ntext=kept by hand, line " +
                    QByteArray::number(i) + "\n";
        return text;
    }

    void saveFromWindow(const QString& address, const QString& port) {
        MessageRecorder rec;
        TFmParams form(nullptr);
        form.uiAddrEdit->SetText(address);
        form.uiPortEdit->setText(port);
        form.uiSaveBtn->click();
        EXPECT_TRUE(rec.shown.empty());
    }
};

TEST_F(ParamsLocationTest, WritableProgramFolderKeepsTheFileBesideTheProgram) {
    ASSERT_TRUE(WriteTestFile(programIni, "[device]\nport=5000\n"));
    SetProgramFolder(program.path());
    EXPECT_EQ(ParamsFile(), programIni);
    LoadParams();
    EXPECT_EQ(DevicePort, 5000);
    saveFromWindow(QStringLiteral("127.0.0.1"), QStringLiteral("6000"));
    EXPECT_EQ(ReadTestFile(programIni), QByteArray("[device]\nport=6000\naddress=127.0.0.1\n"));
    EXPECT_TRUE(QDir(home.path()).isEmpty());
}

TEST_F(ParamsLocationTest, ReadOnlyConfigBesideTheProgramMovesTheFileToTheUsersFolder) {
    const QByteArray seed = "; set up by the administrator\r\n[device]\r\naddress=127.0.0.5\r\n"
                            "port=5000\r\n\r\n[view]\r\nwidth=7\r";
    ASSERT_TRUE(WriteTestFile(programIni, seed));
    setMode(programIni, kReadOnlyFile); // in a folder that would take a new file
    SetProgramFolder(program.path());
    PlainUserPermissions plain;
    if (!plain.active())
        GTEST_SKIP() << kPermissionsDoNotBind;
    const QString userIni = ParamsFile();
    EXPECT_TRUE(inUsersFolder(userIni)) << userIni.toStdString();

    // The first run starts from the values beside the program.
    LoadParams();
    EXPECT_EQ(DeviceAddress, QStringLiteral("127.0.0.5"));
    EXPECT_EQ(DevicePort, 5000);
    EXPECT_FALSE(QFile::exists(userIni)); // reading writes nothing

    // A save writes the user's file, a copy of that file with the new values.
    saveFromWindow(QStringLiteral("127.0.0.6"), QStringLiteral("6000"));
    EXPECT_EQ(ReadTestFile(userIni),
              QByteArray("; set up by the administrator\r\n[device]\r\naddress=127.0.0.6\r\n"
                         "port=6000\r\n\r\n[view]\r\nwidth=7\r"));
    EXPECT_EQ(ReadTestFile(programIni), seed);

    // From then on the user's file counts, whatever the one beside the program says.
    setMode(programIni, kWritableFile);
    ASSERT_TRUE(WriteTestFile(programIni, "[device]\naddress=127.0.0.9\nport=9000\n"));
    setMode(programIni, kReadOnlyFile);
    reload();
    EXPECT_EQ(DeviceAddress, QStringLiteral("127.0.0.6"));
    EXPECT_EQ(DevicePort, 6000);
}

// A folder that takes no new files keeps a config.ini the user may write
// beside the program: the settings write it in place.
TEST_F(ParamsLocationTest, ReadOnlyProgramFolderKeepsAWritableConfigBesideTheProgram) {
    SetProgramFolder(program.path());
    PlainUserPermissions plain;
    if (!plain.active())
        GTEST_SKIP() << kPermissionsDoNotBind;
    setMode(program.path(), kReadOnlyFolder);
    EXPECT_TRUE(inUsersFolder(ParamsFile())) << "no file, and none can be made beside the program";

    setMode(program.path(), kWritableFolder);
    ASSERT_TRUE(WriteTestFile(programIni, "[device]\r\nport=5000\r\n"));
    setMode(program.path(), kReadOnlyFolder);
    EXPECT_EQ(ParamsFile(), programIni);
    saveFromWindow(QStringLiteral("127.0.0.7"), QStringLiteral("7000"));
    EXPECT_EQ(ReadTestFile(programIni),
              QByteArray("[device]\r\nport=7000\r\naddress=127.0.0.7\r\n"));
    EXPECT_TRUE(QDir(home.path()).isEmpty());
}

TEST_F(ParamsLocationTest, ProgramFolderWhereNothingCanBeWrittenUsesTheUsersFolder) {
    // A folder that does not exist refuses everyone, root too: the file
    // system's own answer decides here.
    SetProgramFolder(program.filePath(QStringLiteral("missing")));
    const QString userIni = ParamsFile();
    EXPECT_TRUE(inUsersFolder(userIni)) << userIni.toStdString();
    LoadParams();
    EXPECT_EQ(DeviceAddress, kDefaultDeviceAddress);
    EXPECT_EQ(DevicePort, 8080);
    saveFromWindow(QStringLiteral("127.0.0.7"), QStringLiteral("7000"));
    EXPECT_EQ(ReadTestFile(userIni), QByteArray("[device]\naddress=127.0.0.7\nport=7000\n"));
}

// A read-only program folder with a config.ini the user may write: under a
// file-size limit smaller than the file, "Записать" is refused with the
// message and the file keeps every byte.
TEST_F(ParamsLocationTest, SaveOverTheSizeLimitKeepsTheWholeConfig) {
    const QByteArray before = largeConfig();
    configInReadOnlyProgramFolder(program.path(), before);
    ASSERT_EQ(DevicePort, 5000);
    PlainUserPermissions plain;
    if (!plain.active())
        GTEST_SKIP() << kPermissionsDoNotBind;

    std::vector<TMessageRequest> shown;
    {
        const FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active());
        shown = saveWithKeys(QStringLiteral("9100"));
    }

    expectRefusal(shown, QStringLiteral("Невозможно записать файл %1").arg(programIni));
    EXPECT_EQ(DevicePort, 9100); // in memory for this run
    expectBytes(programIni, before);
    EXPECT_TRUE(QDir(home.path()).isEmpty());
}

// The same on a full file system: the room for the grown file cannot be
// reserved, and nothing of the file is cut.
TEST_F(ParamsLocationTest, SaveOnAFullFileSystemKeepsTheWholeConfig) {
    ASSERT_TRUE(QDir(program.path()).mkdir(QStringLiteral("fs")));
    SmallFileSystem fs(program.filePath(QStringLiteral("fs")), 64);
    if (!fs.active())
        GTEST_SKIP() << kNoSmallFileSystem;
    const QString ini = fs.path() + QStringLiteral("/config.ini");
    // Three pages all but two bytes: a port three digits longer needs a fourth.
    QByteArray before = "[device]\naddress=127.0.0.5\nport=5000\n[notes]\n";
    before += "text=" + QByteArray(3 * 4096 - 2 - before.size() - 6, 'x') + '\n';
    ASSERT_EQ(before.size(), 3 * 4096 - 2);
    configInReadOnlyProgramFolder(fs.path(), before);
    setMode(fs.path(), kWritableFolder); // for the filler
    ASSERT_TRUE(FillFileSystem(fs.path(), QStringLiteral("filler"), 0));
    setMode(fs.path(), kReadOnlyFolder);
    PlainUserPermissions plain;
    if (!plain.active())
        GTEST_SKIP() << kPermissionsDoNotBind;

    const auto shown = saveWithKeys(QStringLiteral("5000000"));
    expectRefusal(shown, QStringLiteral("Невозможно записать файл %1").arg(ini));
    expectBytes(ini, before);
}

// A config.ini the user may write but not read: the program starts from its
// defaults, and "Записать" is refused naming the file, which keeps its lines.
TEST_F(ParamsLocationTest, UnreadableConfigIsNotWritten) {
    const QByteArray before = "; the shop's register\n[device]\naddress=127.0.0.5\nport=5000\n"
                              "\n[view]\nwidth=7\n";
    ASSERT_TRUE(WriteTestFile(programIni, before));
    setMode(programIni, QFile::WriteOwner);
    SetProgramFolder(program.path());
    {
        PlainUserPermissions plain;
        if (!plain.active())
            GTEST_SKIP() << kPermissionsDoNotBind;
        ASSERT_EQ(ParamsFile(), programIni);
        LoadParams();
        EXPECT_EQ(DevicePort, 8080);
        expectRefusal(saveWithKeys(QStringLiteral("2")),
                      QStringLiteral("Невозможно прочитать файл %1").arg(programIni));
    }
    EXPECT_EQ(ReadTestFile(programIni), before);
    EXPECT_EQ(QFile::permissions(programIni) & 0x7077, QFile::Permissions(QFile::WriteOwner));
    EXPECT_EQ(QDir(program.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("config.ini")});
}

// Settings kept in a folder of dotfiles: config.ini beside the program is a
// link to a file not made yet.  The save makes that file; the link stays.
TEST_F(ParamsLocationTest, ConfigLinkedToAFileNotMadeYetIsMadeThere) {
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("dotfiles")));
    const QString dotfile = home.filePath(QStringLiteral("dotfiles/korvela.ini"));
    ASSERT_TRUE(QFile::link(dotfile, programIni));
    SetProgramFolder(program.path());
    PlainUserPermissions plain;
    if (!plain.active())
        GTEST_SKIP() << kPermissionsDoNotBind;
    ASSERT_EQ(ParamsFile(), programIni);
    LoadParams();
    EXPECT_TRUE(saveWithKeys(QStringLiteral("7000")).empty());
    EXPECT_TRUE(QFileInfo(programIni).isSymLink());
    EXPECT_EQ(QFileInfo(programIni).symLinkTarget(), dotfile);
    EXPECT_EQ(ReadTestFile(dotfile),
              QByteArray("[device]\naddress=") + kDefaultDeviceAddress.toUtf8() + "\nport=7000\n");
}

// The user's own config.ini is a new file: 0666 less the umask, whatever the
// mode of the one beside the program that it starts from.
TEST_F(ParamsLocationTest, SeededUsersFileGetsTheModeOfANewFile) {
    ASSERT_TRUE(WriteTestFile(programIni, "[device]\nport=5000\n[view]\nwidth=7\n"));
    setMode(programIni, kReadOnlyFile);
    SetProgramFolder(program.path());
    PlainUserPermissions plain;
    if (!plain.active())
        GTEST_SKIP() << kPermissionsDoNotBind;
    const QString userIni = ParamsFile();
    ASSERT_TRUE(inUsersFolder(userIni)) << userIni.toStdString();
    LoadParams();
    const mode_t savedMask = ::umask(077);
    const auto shown = saveWithKeys(QStringLiteral("6000"));
    ::umask(savedMask);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(ReadTestFile(userIni), QByteArray("[device]\nport=6000\naddress=") +
                                         kDefaultDeviceAddress.toUtf8() + "\n[view]\nwidth=7\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(userIni).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

} // namespace
