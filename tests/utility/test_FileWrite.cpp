// The checked file writer: what it refuses, what it keeps and what it leaves
// behind, one scratch folder per case.
#include "CaseName.h"
#include "FileWrite.h"
#include "PlainUser.h"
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

QStringList FilesIn(const QDir& dir) {
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

void SetMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

QString Existing(const QDir& dir, const QString& name, mode_t mode) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(WriteTestFile(path, kOld));
    SetMode(path, mode);
    return path;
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
    {"WritableFileInReadOnlyFolder",
     [](const QDir& d) { return Existing(d, QStringLiteral("goods.csv"), 0644); },
     {},
     EACCES,
     kOld,
     0644,
     0500,
     022,
     RLIM_INFINITY,
     true},
    {"WritableFileInReadOnlyFolderWrittenInPlace",
     [](const QDir& d) { return Existing(d, QStringLiteral("config.ini"), 0644); },
     {.createFolders = false, .directFallback = true},
     0,
     kNew,
     0644,
     0500,
     022,
     RLIM_INFINITY,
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
     {.createFolders = true, .directFallback = false},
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
    const QDir dir(scratch.path());
    const QString path = c.prepare(dir);
    const QStringList before = FilesIn(dir);
    SetMode(scratch.path(), c.folderMode);

    int error = -1;
    {
        PlainUserPermissions plain;
        if (c.bindingPermissions && !plain.active())
            GTEST_SKIP() << kPermissionsDoNotBind;
        const mode_t savedMask = ::umask(c.umask);
        rlimit savedLimit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        rlimit limit = savedLimit;
        limit.rlim_cur = c.sizeLimit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        error = WriteFileReplacing(path, kNew, c.options);
        ::setrlimit(RLIMIT_FSIZE, &savedLimit);
        ::umask(savedMask);
    }
    SetMode(scratch.path(), 0700);

    EXPECT_EQ(error, c.error) << std::strerror(error);
    EXPECT_EQ(ReadTestFile(path), c.after);
    if (c.mode != 0) {
        EXPECT_EQ(ModeOf(path), c.mode) << std::oct << ModeOf(path);
    }
    // Nothing is left beside the target: no temporary file, new or old.
    QStringList expected = before;
    const QFileInfo target(path);
    if (c.after != "<missing>" && target.absolutePath() == dir.absolutePath() &&
        !expected.contains(target.fileName()))
        expected << target.fileName();
    expected.sort();
    EXPECT_EQ(FilesIn(dir), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileWriteCase, ::testing::ValuesIn(kFileCases),
                         CaseName<::testing::TestParamInfo<FileCase>>);

TEST(FileWrite, ReplacingThroughASymbolicLinkKeepsTheLink) {
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    const QString file = Existing(dir, QStringLiteral("real.csv"), 0640);
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(WriteFileReplacing(link, kNew, {}), 0);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadTestFile(file), kNew);
    EXPECT_EQ(ModeOf(file), 0640u);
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
