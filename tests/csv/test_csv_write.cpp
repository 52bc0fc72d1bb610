/*
 * Checks the bytes the goods CSV writer produces, using a fixture that adds rows with AddGoods and
 * saves them through the csv data set. Save takes a path and the indexes of the rows to write, in
 * the order written; SaveAll writes every row. The tests cover null and quoted fields, number
 * forms, truncation and unmappable characters, folder creation, failures that must keep the
 * previous file, and a round trip through LoadGoodsCsv.
 */
#include "GoodsFixture.h"
#include "PlainUser.h"

#include <sys/resource.h>

namespace {

// With no rows only the header is written, and the csv data set is closed once the save ends.
TEST_F(GoodsCsvTest, EmptyTableWritesTheHeaderAlone) {
    EXPECT_EQ(SaveAll(), kHeader);
    EXPECT_FALSE(csv.Active()); // closed again after the save
}

// Null fields are written empty; a field with ";", a quote or a line break is quoted with inner
// quotes doubled; blanks, backslash and tab pass through; 0.000001 becomes "1E-6" and 1/3 keeps 15
// significant digits; a 40-character name is cut to 31; "茶" is written as "?".
TEST_F(GoodsCsvTest, WrittenFormsOfOneRow) {
    const QString fortyOnes = QString(40, QLatin1Char('1'));
    struct Case {
        GoodsRow row;
        QByteArray line;
    } cases[] = {
        {{kNull, kNull, kNull, kNull, kNull}, ";;;;"},
        {{5, kNull, kNull, kNull, kNull}, "5;;;;"},
        {{-5, QStringLiteral("Хлеб"), QStringLiteral("4601234567890"), 16, 12.5},
         "-5;\xD5\xEB\xE5\xE1;4601234567890;16;12.5"},
        {{1, QStringLiteral("a;b"), kNull, 1, 100}, "1;\"a;b\";;1;100"},
        {{1, QStringLiteral("say \"hi\""), kNull, 1, 0.1}, "1;\"say \"\"hi\"\"\";;1;0.1"},
        {{1, QStringLiteral("\""), kNull, 1, 1234567.891}, "1;\"\"\"\";;1;1234567.891"},
        {{1, QStringLiteral(" blanks "), kNull, 1, -2}, "1; blanks ;;1;-2"},
        {{1, QStringLiteral("back\\slash\ttab"), kNull, 1, 0.000001}, "1;back\\slash\ttab;;1;1E-6"},
        {{1, QStringLiteral("two\r\nlines"), kNull, 1, 1.0 / 3},
         "1;\"two\r\nlines\";;1;0.333333333333333"},
        {{1, fortyOnes, QStringLiteral("12;45"), 1, kNull},
         "1;" + fortyOnes.left(31).toLatin1() + ";\"12;45\";1;"},
        {{1, QStringLiteral("茶"), kNull, 1, kNull}, "1;?;;1;"},
    };
    for (const Case& c : cases) {
        // Emptying the table first makes each save hold exactly that one row.
        goods.EmptyTable();
        AddGoods(c.row);
        EXPECT_EQ(SaveAll(), kHeader + c.line + "\r\n") << c.line.toStdString();
    }
}

// The indexes {2, 0} write Aaa then Ccc and skip Hidden, while Table() shows the rows unchanged
// afterwards.
TEST_F(GoodsCsvTest, WritesTheVisitedRowsInTheirOrderAndLeavesTheTableAsItWas) {
    AddGoods({1, QStringLiteral("Ccc"), kNull, 1, 3});
    AddGoods({2, QStringLiteral("Hidden"), kNull, 1, 2});
    AddGoods({3, QStringLiteral("Aaa"), kNull, 1, 1});
    const auto before = Table();
    // A view sorted by NAME with a filter that hides "Hidden".
    const QString path = PathOf(QStringLiteral("sorted.csv"));
    Save(path, {2, 0});
    EXPECT_EQ(ReadBytes(path), kHeader + "3;Aaa;;1;1\r\n1;Ccc;;1;3\r\n");
    EXPECT_EQ(Table(), before);
}

// The folders a/b/c are created for the first save; the second save, with no rows, replaces that
// file with the header alone.
TEST_F(GoodsCsvTest, CreatesMissingFoldersAndReplacesAnExistingFile) {
    AddGoods({7, QStringLiteral("x"), kNull, 1, 1});
    const QString path = PathOf(QStringLiteral("a/b/c/goods.csv"));
    Save(path, {0});
    EXPECT_EQ(ReadBytes(path), kHeader + "7;x;;1;1\r\n");
    goods.EmptyTable();
    Save(path, {});
    EXPECT_EQ(ReadBytes(path), kHeader);
}

// The failed attempt leaves csv open, yet the next Save still writes a complete file.
TEST_F(GoodsCsvTest, FailedSaveReportsThePathAndTheNextSaveStartsAfresh) {
    AddGoods({7, QStringLiteral("x"), kNull, 1, 1});
    WriteBytes("plain file", QStringLiteral("blocker"));
    const QString bad = PathOf(QStringLiteral("blocker/sub/goods.csv"));
    ExpectCreateFileError(bad);
    EXPECT_TRUE(csv.Active()); // the attempt's rows stay until the next command
    const QString good = PathOf(QStringLiteral("good.csv"));
    Save(good, {0});
    EXPECT_EQ(ReadBytes(good), kHeader + "7;x;;1;1\r\n");
}

// When the permissions do not take effect the test is skipped; otherwise the refused save keeps
// the file's bytes and leaves no other file in the folder.
TEST_F(GoodsCsvTest, ReadOnlyFileIsRefusedAndKeptAsItWas) {
    AddGoods({7, QStringLiteral("x"), kNull, 1, 1});
    const QString path = WriteBytes("protected\r\n", QStringLiteral("protected.csv"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    {
        PlainUserPermissions plain;
        if (!plain.active())
            GTEST_SKIP() << kPermissionsDoNotBind;
        ExpectCreateFileError(path);
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("protected\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("protected.csv")});
}

// The file lists its columns in another order, and LoadFromFile leaves csv open; the save must
// still write in the standard order of kHeader.
TEST_F(GoodsCsvTest, SaveAfterAnUnfinishedLoadUsesTheStandardColumns) {
    // A load that stopped after reading leaves the data set open with the
    // file's column numbers; the next save must not write under them.
    csv.LoadFromFile(WriteBytes("PRICE;NAME;INTCODE;DEPT;BARCODE\r\n1;a;2;3;\r\n"));
    ASSERT_TRUE(csv.Active());
    AddGoods({7, QStringLiteral("x"), kNull, 1, 2.5});
    EXPECT_EQ(SaveAll(), kHeader + "7;x;;1;2.5\r\n");
}

// 200 rows make a file well over the 1000-byte cap, so the write fails part-way with
// EFCreateError; the limit is restored before the checks, which require the old contents and a
// single file in the folder.
TEST_F(GoodsCsvTest, WriteFailurePartWayKeepsThePreviousFile) {
    const QString path = WriteBytes("previous contents\r\n", QStringLiteral("keep.csv"));
    for (int i = 0; i < 200; ++i)
        AddGoods({i + 1, QStringLiteral("Goods name number %1").arg(i), kNull, 1, 9.99});
    // A file size limit makes the write fail after the first bytes, even for
    // root.  SIGXFSZ is left as the program's start-up sets it (the tests'
    // entry runs the same set-up): without it the signal ends this test.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Indexes 0 to 199 write every row in the order it was added.
    std::vector<int> all(200);
    for (int i = 0; i < 200; ++i)
        all[i] = i;
    EXPECT_THROW(Save(path, all), EFCreateError);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(ReadBytes(path), QByteArray("previous contents\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file left behind";
}

// Covers a null row, negative numbers, a line break and quotes in a name, and a price with 15
// significant digits; the file read back is out.csv, the one SaveAll writes, and the loaded rows
// must equal those added.
TEST_F(GoodsCsvTest, SavedFileLoadsBackToTheSameValues) {
    const std::vector<GoodsRow> rows = {
        {1, QStringLiteral("Молоко \"Весёлое\"; 1л"), QStringLiteral("4601234567890"), 3, 89.9},
        {99999, QStringLiteral("two\r\nlines"), kNull, 16, 0.1},
        {-5, QStringLiteral("x"), QStringLiteral("12345670"), -3, 1234567.891},
        {kNull, kNull, kNull, kNull, kNull},
        {0, QStringLiteral("c\\d\te"), kNull, 17, -2.0},
        {42, QStringLiteral("long"), kNull, 1, 0.123456789012345},
    };
    for (const GoodsRow& r : rows)
        AddGoods(r);
    SaveAll();
    goods.EmptyTable();
    EXPECT_TRUE(LoadGoodsCsv(csv, goods, PathOf(QStringLiteral("out.csv"))));
    EXPECT_EQ(Table(), rows);
}

} // namespace
