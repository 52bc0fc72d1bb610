// The checked file writer: what it refuses, what it keeps and what it leaves
// behind, one scratch folder per case.
#include "CaseName.h"
#include "FileSizeLimit.h"
#include "FileWrite.h"
#include "PlainUser.h"
#include "SmallFileSystem.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QByteArray kOld = "old contents\n";
const QByteArray kNew = "new contents, longer than the old ones\r\n";

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every file, hidden ones and links that name nothing included.
QStringList FilesIn(const QDir& dir) {
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

struct stat StatOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// A user id no test account has: a file of "another user".
constexpr uid_t kOtherUser = 4242;

void SetMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

QString Existing(const QDir& dir, const QString& name, mode_t mode) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(WriteTestFile(path, kOld));
    SetMode(path, mode);
    return path;
}

// An existing file of another user, in this user's group (root only).
QString OthersFile(const QDir& dir, const QString& name, mode_t mode) {
    const QString path = Existing(dir, name, 0600);
    EXPECT_EQ(::chown(QFile::encodeName(path).constData(), kOtherUser, ::getegid()), 0);
    SetMode(path, mode); // after the owner: a change of owner may take special bits
    return path;
}

// An existing file with a second name, "other.csv".
QString TwoNames(const QDir& dir) {
    const QString path = Existing(dir, QStringLiteral("goods.csv"), 0644);
    EXPECT_EQ(::link(QFile::encodeName(path).constData(),
                     QFile::encodeName(dir.filePath(QStringLiteral("other.csv"))).constData()),
              0);
    return path;
}

void ExpectSecondName(const QDir& dir, const QByteArray& content) {
    const QString other = dir.filePath(QStringLiteral("other.csv"));
    EXPECT_EQ(ReadTestFile(other), content);
    EXPECT_EQ(StatOf(other).st_nlink, 2u) << "the names were split";
}

void ExpectOwnedByTheOtherUser(const QString& path) {
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_gid, ::getegid());
}

QString Link(const QDir& dir, const QString& name, const QString& target) {
    const QString link = dir.filePath(name);
    EXPECT_TRUE(QFile::link(target, link)) << link.toStdString();
    return link;
}

// 255 bytes, the longest name the file system takes: 125 Cyrillic letters
// of two bytes each, "x" and ".csv".
const QString kLongestName = QString(125, QChar(0x0416)) + QStringLiteral("x.csv");

struct FileCase {
    const char* name;
    // Prepares the folder; returns the path to write.
    std::function<QString(const QDir&)> prepare;
    TFileWriteOptions options{};
    int error = 0;            // what the writer returns
    QByteArray after;         // the target's bytes afterwards; "<missing>" for none
    mode_t mode = 0;          // the target's mode afterwards; 0: not checked
    mode_t folderMode = 0700; // the folder's mode while writing
    mode_t umask = 022;
    rlim_t sizeLimit = RLIM_INFINITY;
    bool bindingPermissions = false; // meaningless where permission bits do not bind
    // Further checks after the write: other names, links, owners.
    std::function<void(const QDir&, const QString&)> alsoCheck{};
    // Files the write makes in the folder besides the target's name.
    QStringList alsoMade{};
    bool otherOwner = false; // the set-up gives a file away: only root can
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

const FileCase kFileCases[] = {
    {"ReadOnlyTargetInWritableFolder",
     [](const QDir& d) { return Existing(d, QStringLiteral("goods.csv"), 0444); },
     {},
     EACCES,
     kOld,
     0444,
     0700,
     022,
     RLIM_INFINITY,
     true},
    {"NewFileInReadOnlyFolder",
     [](const QDir& d) { return d.filePath(QStringLiteral("new.csv")); },
     {},
     EACCES,
     "<missing>",
     0,
     0500,
     022,
     RLIM_INFINITY,
     true},
    // A folder that takes no new file keeps the target: it is written in place.
    {"WritableFileInReadOnlyFolderWrittenInPlace",
     [](const QDir& d) { return Existing(d, QStringLiteral("goods.csv"), 0644); },
     {},
     0,
     kNew,
     0644,
     0500,
     022,
     RLIM_INFINITY,
     true},
    {"InPlaceOverTheSizeLimitKeepsEveryByte",
     [](const QDir& d) { return Existing(d, QStringLiteral("config.ini"), 0644); },
     {},
     EFBIG,
     kOld,
     0644,
     0500,
     022,
     20,
     true},
    {"NewFileWithTheLongestName",
     [](const QDir& d) { return d.filePath(kLongestName); },
     {},
     0,
     kNew,
     0644},
    {"ReplacedFileWithTheLongestName",
     [](const QDir& d) { return Existing(d, kLongestName, 0600); },
     {},
     0,
     kNew,
     0600},
    {"ReplacedFileKeepsMode0640",
     [](const QDir& d) { return Existing(d, QStringLiteral("goods.csv"), 0640); },
     {},
     0,
     kNew,
     0640},
    {"NewFileTakesTheUmask",
     [](const QDir& d) { return d.filePath(QStringLiteral("new.csv")); },
     {},
     0,
     kNew,
     0640,
     0700,
     027},
    {"NewFileUnderAStrictUmask",
     [](const QDir& d) { return d.filePath(QStringLiteral("new.csv")); },
     {},
     0,
     kNew,
     0600,
     0700,
     077},
    {"NewFileInNewFolders",
     [](const QDir& d) { return d.filePath(QStringLiteral("a/b/new.csv")); },
     {.createFolders = true},
     0,
     kNew,
     0644},
    {"SizeLimitedWriteKeepsThePreviousFile",
     [](const QDir& d) { return Existing(d, QStringLiteral("goods.csv"), 0644); },
     {},
     EFBIG,
     kOld,
     0644,
     0700,
     022,
     20},
    // A file that a new one could not stand for is written in place.
    {.name = "TwoNamesBothSeeTheNewContent",
     .prepare = TwoNames,
     .after = kNew,
     .mode = 0644,
     .alsoCheck = [](const QDir& d, const QString&) { ExpectSecondName(d, kNew); }},
    {.name = "TwoNamesOverTheSizeLimitKeepBoth",
     .prepare = TwoNames,
     .error = EFBIG,
     .after = kOld,
     .sizeLimit = 20,
     .alsoCheck = [](const QDir& d, const QString&) { ExpectSecondName(d, kOld); }},
    {.name = "GroupSharedFileKeepsOwnerAndGroup",
     .prepare = [](const QDir& d) { return OthersFile(d, QStringLiteral("config.ini"), 0664); },
     .after = kNew,
     .mode = 0664,
     .bindingPermissions = true,
     .alsoCheck = [](const QDir&, const QString& p) { ExpectOwnedByTheOtherUser(p); },
     .otherOwner = true},
    {.name = "SetgidFileOfAGroupKeepsTheBit",
     .prepare = [](const QDir& d) { return OthersFile(d, QStringLiteral("config.ini"), 02664); },
     .after = kNew,
     .mode = 02664,
     .bindingPermissions = true,
     .alsoCheck = [](const QDir&, const QString& p) { ExpectOwnedByTheOtherUser(p); },
     .otherOwner = true},
    // The system takes these bits from a written program; its owner gets them back.
    {.name = "SetgidProgramKeepsTheBit",
     .prepare = [](const QDir& d) { return Existing(d, QStringLiteral("tool"), 02775); },
     .after = kNew,
     .mode = 02775,
     .bindingPermissions = true},
    {.name = "SetuidProgramKeepsTheBit",
     .prepare = [](const QDir& d) { return Existing(d, QStringLiteral("tool"), 04755); },
     .after = kNew,
     .mode = 04755,
     .bindingPermissions = true},
    // A link that names a file not made yet: the file is made, the link stays.
    {.name = "DanglingLinkMakesTheFileItNames",
     .prepare =
         [](const QDir& d) {
             EXPECT_TRUE(d.mkdir(QStringLiteral("dotfiles")));
             return Link(d, QStringLiteral("config.ini"), QStringLiteral("dotfiles/korvela.ini"));
         },
     .after = kNew,
     .alsoCheck =
         [](const QDir& d, const QString& link) {
             EXPECT_TRUE(QFileInfo(link).isSymLink());
             const QString made = d.filePath(QStringLiteral("dotfiles/korvela.ini"));
             EXPECT_EQ(ReadTestFile(made), kNew);
             EXPECT_EQ(ModeOf(made), 0644u); // a new file under the umask
         }},
    {.name = "ChainOfLinksToAFileNotMadeYet",
     .prepare =
         [](const QDir& d) {
             Link(d, QStringLiteral("b.csv"), QStringLiteral("real.csv"));
             return Link(d, QStringLiteral("a.csv"), d.filePath(QStringLiteral("b.csv")));
         },
     .after = kNew,
     .alsoCheck =
         [](const QDir& d, const QString& link) {
             EXPECT_TRUE(QFileInfo(link).isSymLink());
             EXPECT_TRUE(QFileInfo(d.filePath(QStringLiteral("b.csv"))).isSymLink());
             EXPECT_EQ(ReadTestFile(d.filePath(QStringLiteral("real.csv"))), kNew);
         },
     .alsoMade = {QStringLiteral("real.csv")}},
};

class FileWriteCase : public ::testing::TestWithParam<FileCase> {
protected:
    QTemporaryDir scratch;

    void TearDown() override {
        ::chmod(QFile::encodeName(scratch.path()).constData(), 0700); // for the clean-up
    }
};

TEST_P(FileWriteCase, RefusesOrReplacesAsTheFileAllows) {
    const FileCase& c = GetParam();
    ASSERT_TRUE(scratch.isValid());
    if (c.otherOwner && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a test file to another user";
    const QDir dir(scratch.path());
    const QString path = c.prepare(dir);
    const QStringList before = FilesIn(dir);
    SetMode(scratch.path(), c.folderMode);

    int error = -1;
    {
        PlainUserPermissions plain;
        if (c.bindingPermissions && !plain.active())
            GTEST_SKIP() << kPermissionsDoNotBind;
        const FileSizeLimit limit(c.sizeLimit);
        ASSERT_TRUE(limit.active());
        const mode_t savedMask = ::umask(c.umask);
        error = WriteWholeFile(path, kNew, c.options);
        ::umask(savedMask);
    }
    SetMode(scratch.path(), 0700);

    EXPECT_EQ(error, c.error) << std::strerror(error);
    EXPECT_EQ(ReadTestFile(path), c.after);
    if (c.mode != 0) {
        EXPECT_EQ(ModeOf(path), c.mode) << std::oct << ModeOf(path);
    }
    // Nothing is left beside the target: no temporary file, new or old.
    QStringList expected = before + c.alsoMade;
    const QFileInfo target(path);
    if (c.after != "<missing>" && target.absolutePath() == dir.absolutePath() &&
        !expected.contains(target.fileName()))
        expected << target.fileName();
    expected.sort();
    EXPECT_EQ(FilesIn(dir), expected);
    if (c.alsoCheck)
        c.alsoCheck(dir, path);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileWriteCase, ::testing::ValuesIn(kFileCases),
                         CaseName<::testing::TestParamInfo<FileCase>>);

TEST(FileWrite, ReplacingThroughASymbolicLinkKeepsTheLink) {
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    const QString file = Existing(dir, QStringLiteral("real.csv"), 0640);
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(WriteWholeFile(link, kNew), 0);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadTestFile(file), kNew);
    EXPECT_EQ(ModeOf(file), 0640u);
}

// A full file system refuses both ways before the file changes: the new file
// beside the target cannot take the bytes, and the room for writing in place
// cannot be reserved.  A file that fits is still written.
TEST(FileWrite, FullFileSystemRefusesAndKeepsEveryByte) {
    QTemporaryDir scratch;
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("fs")));
    SmallFileSystem fs(scratch.filePath(QStringLiteral("fs")), 64);
    if (!fs.active())
        GTEST_SKIP() << kNoSmallFileSystem;
    const QDir dir(fs.path());
    const QByteArray old(3 * 4096 - 100, 'o');
    const QByteArray big(6 * 4096, 'n');
    const QString replaced = dir.filePath(QStringLiteral("replaced.csv"));
    const QString linked = dir.filePath(QStringLiteral("linked.csv"));
    const QString second = dir.filePath(QStringLiteral("second.csv"));
    ASSERT_TRUE(WriteTestFile(replaced, old));
    ASSERT_TRUE(WriteTestFile(linked, old));
    ASSERT_TRUE(QFile::link(linked, second)); // a symbolic one: still one name
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(),
                     QFile::encodeName(dir.filePath(QStringLiteral("hard.csv"))).constData()),
              0);
    ASSERT_TRUE(FillFileSystem(dir.path(), QStringLiteral("filler"), 2));
    const QStringList before = FilesIn(dir);

    PlainUserPermissions plain;
    if (!plain.active())
        GTEST_SKIP() << kPermissionsDoNotBind;
    EXPECT_EQ(WriteWholeFile(replaced, big), ENOSPC);
    EXPECT_EQ(WriteWholeFile(linked, big), ENOSPC); // two names: in place
    SetMode(dir.path(), 0500);                      // no new file: in place
    EXPECT_EQ(WriteWholeFile(replaced, big), ENOSPC);
    SetMode(dir.path(), 0700);
    EXPECT_EQ(ReadTestFile(replaced), old);
    EXPECT_EQ(ReadTestFile(second), old);
    EXPECT_EQ(ReadTestFile(linked), old);
    EXPECT_EQ(FilesIn(dir), before);

    // Growing in place takes only the growth: two free pages are enough.
    const QByteArray grown = old + QByteArray(4096, 'g');
    EXPECT_EQ(WriteWholeFile(linked, grown), 0);
    EXPECT_EQ(ReadTestFile(dir.filePath(QStringLiteral("hard.csv"))), grown);
}

// What the settings use to choose where config.ini goes.
TEST(FileWrite, MayWriteAsksTheFileWhenItExistsElseItsFolder) {
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    const QString readOnly = Existing(dir, QStringLiteral("ro.ini"), 0444);
    const QString writable = Existing(dir, QStringLiteral("rw.ini"), 0644);
    const QString absent = dir.filePath(QStringLiteral("absent.ini"));
    PlainUserPermissions plain;
    if (!plain.active())
        GTEST_SKIP() << kPermissionsDoNotBind;
    EXPECT_FALSE(MayWriteFile(readOnly));
    EXPECT_TRUE(MayWriteFile(writable));
    EXPECT_TRUE(MayWriteFile(absent));
    SetMode(scratch.path(), 0500);
    EXPECT_TRUE(MayWriteFile(writable)); // the file, not its folder
    EXPECT_FALSE(MayWriteFile(absent));
    EXPECT_FALSE(MayWriteFile(dir.filePath(QStringLiteral("missing/absent.ini"))));
    SetMode(scratch.path(), 0700);
}

} // namespace
