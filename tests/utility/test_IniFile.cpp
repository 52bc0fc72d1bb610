/*
 * Tests TIniFile against files written into a fresh temporary folder, one config.ini path per
 * test. Table-driven suites pin down how ReadString finds sections and keys, how ReadInteger
 * parses a value or falls back, and how WriteString rewrites a single line while every other byte
 * and line end stays as it was. The remaining tests drive failure paths. Unwritable, read-only,
 * unreadable and over-limit files must throw EIniFileException and leave the file unchanged. Keys
 * written together through WriteStrings must reach the file together or not at all.
 */
#include "CaseName.h"
#include "FileSizeLimit.h"
#include "IniFile.h"
#include "PlainUser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <sys/resource.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Each test gets its own folder, and QTemporaryDir removes it with the fixture, so a file left
    // by one case never reaches the next.
    QTemporaryDir dir;
    // Only a path: nothing creates the file until put or a write does, which
    // MissingFileGivesDefaultsAndIsNotCreated relies on.
    QString path = dir.filePath(QStringLiteral("config.ini"));

    // ASSERT_TRUE inside a helper returns only from put, so a failed write marks the test failed
    // while the caller carries on.
    void put(const QByteArray& content) { ASSERT_TRUE(WriteTestFile(path, content)); }
    QByteArray content() const { return ReadTestFile(path); }

    // The message of a port write that a plain user tries: "<written>" when
    // nothing refused it, "<skip>" where permission bits do not bind.
    QString plainUsersPortWrite() {
        // The write below runs while plain is alive; when active() is false the check cannot mean
        // anything and is reported as "<skip>" instead.
        PlainUserPermissions plain;
        if (!plain.active())
            return QStringLiteral("<skip>");
        try {
            // A temporary TIniFile is enough: the write either returns or throws, and callers
            // compare the thrown Message against the path.
            TIniFile(path).WriteString(QStringLiteral("device"), QStringLiteral("port"),
                                       QStringLiteral("2"));
            return QStringLiteral("<written>");
        } catch (const EIniFileException& e) {
            return e.Message;
        }
    }
};

struct ReadCase {
    const char* name;
    QByteArray file;
    const char* section;
    const char* key;
    const char* expected; // "<default>" when the default must come back
};

// gtest uses this overload to print a parameter, so a failing case shows its name rather than the
// raw bytes of its file.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// Section and key names match regardless of case, blanks around names and values are trimmed, and
// one pair of matching quotes is stripped. Only the first of duplicate sections or keys is
// searched, so in FirstDuplicateSection the key in the second [device] is never seen. A leading
// UTF-8 byte order mark, CRLF ends or a missing final line end do not hide a line.
const ReadCase kReadCases[] = {
    {"NoSuchSection", "[other]\naddress=1.2.3.4\n", "device", "address", "<default>"},
    {"NoSuchKey", "[device]\nport=1\n", "device", "address", "<default>"},
    {"Plain", "[device]\naddress=10.0.0.7\n", "device", "address", "10.0.0.7"},
    {"SectionCase", "[DeViCe]\naddress=a\n", "device", "address", "a"},
    {"KeyCase", "[device]\nADDRESS=b\n", "Device", "Address", "b"},
    {"Blanks", "  [ device ]  \n  address =  c d  \n", "device", "address", "c d"},
    {"DoubleQuotes", "[device]\naddress=\" q \"\n", "device", "address", " q "},
    {"SingleQuotes", "[device]\naddress='q'\n", "device", "address", "q"},
    {"UnmatchedQuote", "[device]\naddress=\"q\n", "device", "address", "\"q"},
    {"EmptyValue", "[device]\naddress=\n", "device", "address", ""},
    {"KeyOfOtherSection", "[device]\nport=1\n[net]\naddress=x\n", "device", "address", "<default>"},
    {"KeyBeforeAnySection", "address=x\n[device]\n", "device", "address", "<default>"},
    {"CommentedOut", "[device]\n;address=x\n", "device", "address", "<default>"},
    {"FirstDuplicateKey", "[device]\naddress=1\naddress=2\n", "device", "address", "1"},
    {"FirstDuplicateSection", "[device]\nport=1\n[device]\naddress=2\n", "device", "address",
     "<default>"},
    {"ValueWithEquals", "[device]\naddress=a=b\n", "device", "address", "a=b"},
    {"Crlf", "[device]\r\naddress=crlf\r\n", "device", "address", "crlf"},
    {"Utf8Bom", "\xEF\xBB\xBF[device]\naddress=bom\n", "device", "address", "bom"},
    {"NoFinalLineEnd", "[device]\naddress=last", "device", "address", "last"},
    {"Cyrillic", "[device]\nимя=Касса\n", "device", "ИМЯ", "Касса"},
};

class IniReadString : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadString, FindsTheKeyTheWayWindowsDoes) {
    const ReadCase& c = GetParam();
    put(c.file);
    const TIniFile ini(path);
    // "<default>" is passed as the default so a case can tell a missing key from a key whose value
    // is empty.
    const QString got = ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                       QStringLiteral("<default>"));
    EXPECT_EQ(got, QString::fromUtf8(c.expected));
    // ValueExists must agree with ReadString: it is true exactly when a real value is expected, so
    // EmptyValue still counts as existing.
    EXPECT_EQ(ini.ValueExists(QString::fromUtf8(c.section), QString::fromUtf8(c.key)),
              std::string(c.expected) != "<default>");
}

// The last argument is the name generator gtest calls for each parameter when naming the
// instances.
INSTANTIATE_TEST_SUITE_P(Cases, IniReadString, ::testing::ValuesIn(kReadCases),
                         CaseName<::testing::TestParamInfo<ReadCase>>);

// Reading alone must not create the file: after the three reads SectionExists is false and the
// path still does not exist.
TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsNotCreated) {
    const TIniFile ini(path);
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("device"), QStringLiteral("address"), QStringLiteral("dflt")),
        QStringLiteral("dflt"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("device"), QStringLiteral("port"), 8080), 8080);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("device")));
    EXPECT_FALSE(QFile::exists(path));
}

struct IntCase {
    const char* value;
    int expected; // with default 77
};

class IniReadInteger : public IniFileTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IniReadInteger, ConvertsOrFallsBackToDefault) {
    // Each case is a one-key file, so only the text of the value differs between runs.
    put("[device]\nport=" + QByteArray(GetParam().value) + "\n");
    EXPECT_EQ(TIniFile(path).ReadInteger(QStringLiteral("device"), QStringLiteral("port"), 77),
              GetParam().expected)
        << "value \"" << GetParam().value << "\"";
}

// Blanks around the number and one sign are accepted. The 0x, x and $ prefixes read hex, so "$ff"
// gives 255 and "x10" gives 16, while "$FFFFFFFF" wraps to -1. Decimal "2147483648", one past the
// int maximum, falls back to 77, as does a trailing letter, a fraction, two signs, a blank after
// the sign or a bare prefix. The minimum is written as -2147483647 - 1 because 2147483648 is not
// an int literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadInteger,
    ::testing::Values(IntCase{"8080", 8080}, IntCase{"  -5  ", -5}, IntCase{"+7", 7},
                      IntCase{"70000", 70000}, IntCase{"0x1F", 31}, IntCase{"$ff", 255},
                      IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", -2147483647 - 1},
                      IntCase{"2147483648", 77}, IntCase{"abc", 77}, IntCase{"12abc", 77},
                      IntCase{"", 77}, IntCase{"1.5", 77}, IntCase{"--1", 77}, IntCase{"-+1", 77},
                      IntCase{"0x", 77}, IntCase{"- 5", 77}, IntCase{"+ 5", 77},
                      IntCase{"0x0x10", 77}, IntCase{"$0x10", 77}, IntCase{"x10", 16},
                      IntCase{"$FFFFFFFF", -1}));

struct WriteCase {
    const char* name;
    QByteArray before; // "<missing>" for no file
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

// The first matching key in the first matching section is replaced, keeping its spelling and
// indent but dropping the blanks around '='. A new key goes after the section's last non-blank
// line, and a new section goes after one blank line at the end. Each line keeps its own ending,
// and an added line ends the way the line before it does. In AddedKeyAfterUnterminatedLastLine the
// unterminated address line gains the \r\n of [device]. Bytes that are not valid UTF-8 and a BOM
// pass through unchanged.
const WriteCase kWriteCases[] = {
    {"CreatesMissingFile", "<missing>", "device", "port", "8080", "[device]\nport=8080\n"},
    {"ReplacesOnlyItsKey",
     "; register settings\n[device]\naddress=1.1.1.1\n; the port\nport=1\n\n[other]\nport=5\n",
     "device", "port", "2",
     "; register settings\n[device]\naddress=1.1.1.1\n; the port\nport=2\n\n[other]\nport=5\n"},
    {"KeepsSpellingAndIndent", "[Device]\n  PORT = 1\n", "device", "port", "9",
     "[Device]\n  PORT=9\n"},
    {"AddsKeyAtEndOfSection", "[device]\naddress=a\n\n[other]\nx=1\n", "device", "port", "3",
     "[device]\naddress=a\nport=3\n\n[other]\nx=1\n"},
    {"AddsKeyToEmptySection", "[device]\n[other]\n", "device", "port", "3",
     "[device]\nport=3\n[other]\n"},
    {"AddsSectionAtEnd", "[other]\nx=1\n", "device", "port", "4",
     "[other]\nx=1\n\n[device]\nport=4\n"},
    {"KeepsCrlf", "[device]\r\nport=1\r\n[b]\r\n", "device", "port", "5",
     "[device]\r\nport=5\r\n[b]\r\n"},
    {"KeepsMissingFinalLineEnd", "[device]\nport=1", "device", "port", "6", "[device]\nport=6"},
    {"OnlyFirstDuplicateSection", "[device]\nport=1\n[device]\nport=2\n", "device", "port", "7",
     "[device]\nport=7\n[device]\nport=2\n"},
    {"KeepsOtherBytes", "[x]\nbad\xFF\xFEline\n[device]\nport=1\n", "device", "port", "8",
     "[x]\nbad\xFF\xFEline\n[device]\nport=8\n"},
    {"KeepsBom", "\xEF\xBB\xBF[device]\nport=1\n", "device", "port", "2",
     "\xEF\xBB\xBF[device]\nport=2\n"},
    {"KeepsCrOfUnterminatedLastLine", "[device]\nport=1\n[b]\nx=1\r", "device", "port", "6",
     "[device]\nport=6\n[b]\nx=1\r"},
    {"KeepsLastLineThatIsOnlyCr", "[device]\nport=1\n\r", "device", "port", "6",
     "[device]\nport=6\n\r"},
    {"KeepsCrOfRewrittenLastLine", "[device]\r\nport=1\r", "device", "port", "6",
     "[device]\r\nport=6\r"},
    {"AddsKeyBeforeLastLineThatIsOnlyCr", "[device]\nport=1\n\r", "device", "address", "a",
     "[device]\nport=1\naddress=a\n\r"},
    {"AddsSectionAfterCrOfLastLine", "[b]\nx=1\r", "device", "port", "4",
     "[b]\nx=1\r\n\n[device]\nport=4\n"},
    {"KeepsEachLinesOwnEnd", "[a]\r\nx=1\n[device]\nport=1\r\nname=z\n", "device", "port", "2",
     "[a]\r\nx=1\n[device]\nport=2\r\nname=z\n"},
    {"CrlfFileWithOneBareLfLine", "[device]\r\naddress=a\nport=1\r\n[b]\r\n", "device", "port", "3",
     "[device]\r\naddress=a\nport=3\r\n[b]\r\n"},
    {"AddedKeyEndsAsTheBareLfLineBeforeIt", "[device]\r\naddress=a\n[b]\r\n", "device", "port", "3",
     "[device]\r\naddress=a\nport=3\n[b]\r\n"},
    {"AddedKeyEndsAsTheCrlfLineBeforeIt", "[device]\naddress=a\r\n[b]\n", "device", "port", "3",
     "[device]\naddress=a\r\nport=3\r\n[b]\n"},
    {"AddedKeyAfterUnterminatedLastLine", "[device]\r\naddress=a", "device", "port", "3",
     "[device]\r\naddress=a\r\nport=3\r\n"},
    {"AddedSectionInCrlfFile", "[b]\r\nx=1\r\n", "device", "port", "4",
     "[b]\r\nx=1\r\n\r\n[device]\r\nport=4\r\n"},
};

class IniWriteString : public IniFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWriteString, ChangesOnlyItsLine) {
    const WriteCase& c = GetParam();
    // The "<missing>" sentinel skips put, so the write starts with no file at the path.
    if (c.before != "<missing>")
        put(c.before);
    TIniFile ini(path);
    ini.WriteString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                    QString::fromUtf8(c.value));
    // Compared as std::string so a mismatch prints as text with its CRs visible.
    EXPECT_EQ(content().toStdString(), c.after.toStdString());
    // Reading back through the same object checks that a later read finds the value, not only that
    // it landed on disk.
    EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString()),
              QString::fromUtf8(c.value));
}

INSTANTIATE_TEST_SUITE_P(Cases, IniWriteString, ::testing::ValuesIn(kWriteCases),
                         CaseName<::testing::TestParamInfo<WriteCase>>);

TEST_F(IniFileTest, IntegersRoundTrip) {
    TIniFile ini(path);
    // The list includes both int extremes, so the written text must hold the full ten digits and
    // the sign.
    for (int v : {0, 70000, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        ini.WriteInteger(QStringLiteral("device"), QStringLiteral("port"), v);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("device"), QStringLiteral("port"), 12345), v);
    }
    // After five writes to one key, only one line remains and it holds the last value, so each
    // write replaced the line rather than appending one.
    EXPECT_EQ(content(), QByteArray("[device]\nport=2147483647\n"));
}

// Each write reads the file back in: bytes lost on reading would go one more
// at every save.
TEST_F(IniFileTest, RepeatedWritesKeepTheFinalCrs) {
    // Each tail ends in a CR with no LF after it, the case where a read that dropped a trailing CR
    // would lose it on the next save.
    for (const QByteArray& tail : {QByteArray("x=1\r\r"), QByteArray("\r"), QByteArray("\r\r")}) {
        put("[device]\nport=0\n[b]\n" + tail);
        TIniFile ini(path);
        for (int port = 1; port <= 3; ++port)
            ini.WriteInteger(QStringLiteral("device"), QStringLiteral("port"), port);
        // After three rewrites of the port, the tail must still be byte for byte what was put.
        EXPECT_EQ(content(), "[device]\nport=3\n[b]\n" + tail) << tail.toStdString();
    }
}

TEST_F(IniFileTest, UnwritableFileThrowsNamingItAndLeavesNothing) {
    // The folders on this path do not exist, so opening the file for writing cannot succeed.
    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/config.ini"));
    TIniFile ini(missingFolder);
    try {
        ini.WriteString(QStringLiteral("device"), QStringLiteral("port"), QStringLiteral("1"));
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_TRUE(e.Message.contains(missingFolder)) << e.Message.toStdString();
    }
    // The failed write must not have created anything at that path.
    EXPECT_FALSE(QFile::exists(missingFolder));
}

// A config.ini the user made read-only is not replaced, though its folder
// would take a new file.
TEST_F(IniFileTest, ReadOnlyFileThrowsNamingItAndIsKept) {
    put("[device]\nport=1\n");
    // Only read bits remain, so the owner may no longer write the file.
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString message = plainUsersPortWrite();
    if (message == QStringLiteral("<skip>"))
        GTEST_SKIP() << kPermissionsDoNotBind;
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_EQ(content(), QByteArray("[device]\nport=1\n"));
    // Mask 0x7077 keeps Qt's owner, group and other bits and drops the 0x0700 user bits. Those
    // report the current process's own access and would differ under a plain user.
    EXPECT_EQ(QFile::permissions(path) & 0x7077,
              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // The listing, hidden and system entries included, holds only config.ini, so no temporary or
    // backup file was left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("config.ini")});
}

// A write over the file-size limit is refused with the error, not ended by
// the system's signal, and leaves the old file and no temporary one.  The
// child that runs it removes its own copy of the folder.
TEST_F(IniFileTest, WriteOverTheFileSizeLimitThrowsAndKeepsTheFile) {
    // The threadsafe style runs the child as a fresh run of the test binary instead of a bare fork
    // of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    put("[device]\nport=1\n");
    const auto writeUnderTheLimit = [&] {
        const auto exitWith = [&](int code) {
            dir.remove();
            // std::_Exit skips destructors, so the fixture's QTemporaryDir would not remove the
            // folder; that is why dir.remove() runs first.
            std::_Exit(code);
        };
        rlimit limit{};
        // 64 bytes fits the 16-byte file, but not one that gains 200 more characters, so the write
        // cannot complete.
        limit.rlim_cur = limit.rlim_max = 64;
        // Exit code 2 reports that the limit could not be set, which the parent sees as a failure.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            exitWith(2);
        TIniFile ini(path);
        // Each problem sets its own bit: 4 if the write returned, 8 if the content changed, 16 if
        // other files appeared. Only 0 means none occurred.
        int fault = 0;
        try {
            ini.WriteString(QStringLiteral("device"), QStringLiteral("address"),
                            QString(200, QLatin1Char('a')));
            fault |= 4;
        } catch (const EIniFileException&) {
        }
        if (content() != QByteArray("[device]\nport=1\n"))
            fault |= 8;
        if (QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System) !=
            QStringList{QStringLiteral("config.ini")})
            fault |= 16;
        exitWith(fault);
    };
    // Any nonzero code, or death by a signal, fails this expectation.
    EXPECT_EXIT(writeUnderTheLimit(), ::testing::ExitedWithCode(0), "");
}

// A config.ini this user may write but not read would be written back
// without its other lines: the write is refused, naming the file.
TEST_F(IniFileTest, UnreadableFileIsNotWrittenAndNamed) {
    const QByteArray before = "; the shop's register\n[device]\naddress=127.0.0.5\nport=1\n"
                              "\n[view]\nwidth=7\n";
    put(before);
    // The owner may write but not read, the case where a rewrite would have only the new key to
    // write.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
    const QString message = plainUsersPortWrite();
    if (message == QStringLiteral("<skip>"))
        GTEST_SKIP() << kPermissionsDoNotBind;
    // The whole message must match, the path standing in for %1, not only contain the path as in
    // the read-only test.
    EXPECT_EQ(message, QStringLiteral("Невозможно прочитать файл %1").arg(path));
    EXPECT_EQ(content(), before);
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFile::Permissions(QFile::WriteOwner));
}

// Several keys go in one write: when it is refused, none of them is in the
// file; a file that does not exist starts from its seed.
TEST_F(IniFileTest, KeysWrittenTogetherReachTheFileTogether) {
    const QString seed = dir.filePath(QStringLiteral("seed.ini"));
    // The seed has a comment and CRLF ends, so the result shows whether the file began as a copy
    // of it.
    ASSERT_TRUE(WriteTestFile(seed, "; from the seed\r\n[device]\r\nport=1\r\n"));
    TIniFile ini(path);
    ini.SetSeedFile(seed);
    // Both keys go in one call; port exists in the seed and address does not.
    ini.WriteStrings(QStringLiteral("device"), {{QStringLiteral("address"), QStringLiteral("a")},
                                                {QStringLiteral("port"), QStringLiteral("2")}});
    // The seed's text comes back with port replaced and address added after it, using the seed's
    // CRLF ends.
    EXPECT_EQ(content(), QByteArray("; from the seed\r\n[device]\r\nport=2\r\naddress=a\r\n"));

    // The seed counts only while the file does not exist.
    ASSERT_TRUE(WriteTestFile(seed, "[device]\nport=9\n"));
    {
        // Each change lengthens the file by four bytes (a to abcde, 2 to 23456), so either alone
        // fits the five spare bytes but both together do not.
        const FileSizeLimit limit(content().size() + 5); // room for one key, not for both
        ASSERT_TRUE(limit.active());
        EXPECT_THROW(ini.WriteStrings(QStringLiteral("device"),
                                      {{QStringLiteral("address"), QStringLiteral("abcde")},
                                       {QStringLiteral("port"), QStringLiteral("23456")}}),
                     EIniFileException);
    }
    // The file is exactly as before the refused call, and the new seed text is ignored because the
    // file already exists.
    EXPECT_EQ(content(), QByteArray("; from the seed\r\n[device]\r\nport=2\r\naddress=a\r\n"));
}

TEST_F(IniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused) {
    put("[device]\nport=1\n");
    TIniFile ini(path);
    // Each row breaks a rule of the format: an empty name, ']' in a section, '=' in a key, or a
    // line break in any of the three.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } bad[] = {
        {"", "port", "1"},         {"device", "", "1"},          {"dev]ice", "port", "1"},
        {"device", "po=rt", "1"},  {"device", "port", "1\n[x]"}, {"dev\nice", "port", "1"},
        {"device", "port\r", "1"},
    };
    for (const auto& b : bad) {
        EXPECT_THROW(ini.WriteString(QString::fromUtf8(b.section), QString::fromUtf8(b.key),
                                     QString::fromUtf8(b.value)),
                     EIniFileException)
            << b.section << "/" << b.key;
    }
    // After all seven refusals, the file is untouched.
    EXPECT_EQ(content(), QByteArray("[device]\nport=1\n"));
}

} // namespace
