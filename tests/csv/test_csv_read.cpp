/*
 * Drives LoadGoodsCsv, the CSV data set and its line stream through headers, value texts, quoting,
 * size limits, encodings, line ends and file errors, checking the rows the goods table ends up
 * with. Most cases call Load, which expects success and returns Table(). Failure cases instead
 * wrap the load in LoadError, compare the message, and check that the table still equals its
 * earlier rows. The last tests use TJvCsvDataSet alone to check field definitions and the quote
 * helpers.
 */
#include "GoodsFixture.h"

#include <cmath>

namespace {

// Expected both for a line of 121 columns and for the 16384-byte UTF-8 line in LineLimits.
const QString kTooMany = QStringLiteral(
    "JvCsvData - Internal Limit of MAXCOLUMNS (120) reached. CSV Data has too many columns");

// Loads bytes and gives the error message, or an empty text when it loaded.
QString LoadError(GoodsCsvTest& t, const std::function<void()>& load) {
    (void)t;
    try {
        load();
    } catch (const Exception& e) {
        // Any error caught here ends the load, so the caller can then inspect the table and the
        // CSV set.
        return e.Message;
    }
    return QString();
}

TEST_F(GoodsCsvTest, HeaderVariantsPickTheColumns) {
    // Names match regardless of case, order, surrounding spaces or tabs, and :type suffixes.
    // Columns the header leaves out follow the named ones in table order: with header NAME;PRICE,
    // the line A;3;1;12345670;2 fills NAME, PRICE, then INTCODE, BARCODE, DEPT. A repeated name
    // keeps its last column. Blank lines are skipped, but a line of spaces yields an all-null row.
    // Short lines leave trailing fields null, and extra columns are dropped.
    struct Case {
        QByteArray file;
        std::vector<GoodsRow> rows;
    } cases[] = {
        {"intcode;name;barcode;dept;price\r\n1;A;;2;3\r\n", {{1, "A", kNull, 2, 3.0}}},
        {"PRICE;DEPT;BARCODE;NAME;INTCODE\r\n3;2;;A;1\r\n", {{1, "A", kNull, 2, 3.0}}},
        {"INTCODE:%;NAME:$31;BARCODE:$13;DEPT:%;PRICE:&\r\n1;A;;2;3\r\n",
         {{1, "A", kNull, 2, 3.0}}},
        {" NAME\t; PRICE \r\nA;3;1;12345670;2\r\nB;4\r\n",
         {{1, "A", "12345670", 2, 3.0}, {kNull, "B", kNull, kNull, 4.0}}},
        {"INTCODE;NAME;NAME;DEPT;PRICE\r\n1;first;second;2;3\r\n", {{1, "second", kNull, 2, 3.0}}},
        // An empty first line: the header below it is data.
        {"\r\nINTCODE;NAME;BARCODE;DEPT;PRICE\r\n", {{kNull, "NAME", "BARCODE", kNull, kNull}}},
        {"", {}},
        {kHeader, {}},
        {kHeader + "\r\n\r\n5;a;;1;1\r\n\r\n   \r\n",
         {{5, "a", kNull, 1, 1.0}, {kNull, kNull, kNull, kNull, kNull}}},
        {kHeader + "1;a\r\n2;b;;3;4;extra;more\r\n",
         {{1, "a", kNull, kNull, kNull}, {2, "b", kNull, 3, 4.0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.file), c.rows) << c.file.toStdString();
    }
}

TEST_F(GoodsCsvTest, BadHeadersFailAndLeaveTheTableAsItWas) {
    AddGoods({1, QStringLiteral("kept"), kNull, 1, 1});
    const auto before = Table();
    const QString path = PathOf(QStringLiteral("bad.csv"));
    const QString notAField = QStringLiteral(
        "%1: ProcessCsvHeaderRow: Field %2 found in file, but not in field definitions");
    const QString firstLine = path + QStringLiteral(": Error processing first line of CSV file");
    // An empty column name (at the end or in the middle) or a name starting with ':' fails as a
    // bad first line. An unknown name fails naming it, quotes included, so header names are not
    // unquoted. 120 separators make 121 columns, one over the limit.
    struct Case {
        QByteArray header;
        QString message;
    } cases[] = {
        {"INTCODE;NAME;BARCODE;DEPT;PRICE;", firstLine},
        {"INTCODE;;NAME", firstLine},
        {"INTCODE;:x", firstLine},
        {"INTCODE;QTY;NAME", notAField.arg(path, QStringLiteral("QTY"))},
        {"\"INTCODE\";\"NAME\"", notAField.arg(path, QStringLiteral("\"INTCODE\""))},
        {ToAnsi(QStringLiteral("Имя")), notAField.arg(path, QStringLiteral("Имя"))},
        {QByteArray(120, ';'), kTooMany},
    };
    for (const Case& c : cases) {
        WriteBytes(c.header + "\r\n1;a;;1;1\r\n", QStringLiteral("bad.csv"));
        EXPECT_EQ(LoadError(*this, [&] { LoadGoodsCsv(csv, goods, path); }).toStdString(),
                  c.message.toStdString());
        // The failed load leaves the CSV set closed and the goods rows as they were.
        EXPECT_FALSE(csv.Active());
        EXPECT_EQ(Table(), before);
    }
}

TEST_F(GoodsCsvTest, PriceTexts) {
    // Spaces and commas vanish, so 12,50 reads as 1250. Trailing letters are dropped, but a
    // remaining second point makes the text invalid, as with 1.2.3. Quotes are stripped here,
    // unlike in integer cells. Overflow such as 1e400 gives null, and 0.1234567 comes back
    // unrounded.
    struct Case {
        QByteArray text;
        QVariant price;
    } cases[] = {
        {"12.50", 12.5},
        {"  12.50\t", 12.5},
        {"12,50", 1250.0},
        {"1 234.56", 1234.56},
        {"12.50 \xF0\xF3\xE1", 12.5},   // "руб" in the code page
        {"12.50 \xF0\xF3\xE1.", kNull}, // its point stays in the text
        {"1e3", 1000.0},
        {"5.", 5.0},
        {"\"7.25\"", 7.25},
        {"-3", -3.0},
        {"0.1234567", 0.1234567},
        {"abc", kNull},
        {"1.2.3", kNull},
        {"", kNull},
        {"1e400", kNull},
        {"+", kNull},
    };
    for (const Case& c : cases) {
        const auto rows = Load(kHeader + "1;n;;1;" + c.text + "\r\n");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].price, c.price) << c.text.toStdString();
    }
    // A lone minus reads as a negative zero.
    const auto rows = Load(kHeader + "1;n;;1;-\r\n");
    ASSERT_TRUE(rows[0].price.isValid());
    EXPECT_EQ(rows[0].price.toDouble(), 0.0);
    // signbit tells -0.0 from 0.0, which compare equal.
    EXPECT_TRUE(std::signbit(rows[0].price.toDouble()));
}

TEST_F(GoodsCsvTest, IntegerTexts) {
    // Each text goes into both INTCODE and DEPT, so both integer columns must agree. Signs,
    // leading zeros, 0x hex and outer spaces are accepted. Decimals, inner spaces, values beyond
    // 32 bits such as 12345678901, and quoted numbers give null.
    struct Case {
        QByteArray text;
        QVariant code;
    } cases[] = {
        {"007", 7},         {"+5", 5},
        {"0x10", 16},       {" 42 ", 42},
        {"-5", -5},         {"0", 0},
        {"100000", 100000}, {"12.0", kNull},
        {"1 2", kNull},     {"12345678901", kNull},
        {"\"5\"", kNull},   {"", kNull},
    };
    for (const Case& c : cases) {
        const auto rows = Load(kHeader + c.text + ";n;;" + c.text + ";1\r\n");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].code, c.code) << c.text.toStdString();
        EXPECT_EQ(rows[0].dept, c.code) << c.text.toStdString();
    }
}

TEST_F(GoodsCsvTest, NameTexts) {
    // Quotes keep inner spaces and separators and turn doubled quotes into one. Unquoted text is
    // trimmed, and an empty quoted value is null. 40 characters are cut to the field's size of 31,
    // with or without quotes.
    struct Case {
        QByteArray text;
        QVariant name;
    } cases[] = {
        {"\" a;b \"", QStringLiteral(" a;b ")},
        {"  plain  ", QStringLiteral("plain")},
        {"\"say \"\"hi\"\"\"", QStringLiteral("say \"hi\"")},
        {"\"\"", kNull},
        {QByteArray(40, 'n'), QString(31, QLatin1Char('n'))},
        {"\"" + QByteArray(40, 'q') + "\"", QString(31, QLatin1Char('q'))},
    };
    for (const Case& c : cases) {
        const auto rows = Load(kHeader + "1;" + c.text + ";;1;1\r\n");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].name, c.name) << c.text.toStdString();
    }
}

TEST_F(GoodsCsvTest, QuotesCarryLineEnds) {
    // A quoted name keeps its line end; the record ends at the next one.
    auto rows = Load(kHeader + "1;\"two\r\nlines\";;1;2\r\n3;x;;1;2\r\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, QVariant(QStringLiteral("two\r\nlines")));
    EXPECT_EQ(rows[1].code, QVariant(3));
    // A stray quote joins lines up to the next quote.
    rows = Load(kHeader + "1;ab\"c;;9;9\r\n2;d\";;1;2\r\n3;e;;1;2\r\n");
    ASSERT_EQ(rows.size(), 2u);
    // The joined span from ab"c to the quote after d becomes the name, absorbing 9;9 and the start
    // of the next record; the remaining ;;1;2 fills BARCODE, DEPT and PRICE.
    EXPECT_EQ(rows[0], (GoodsRow{1, QStringLiteral("ab\"c;;9;9\r\n2;d\""), kNull, 1, 2.0}));
    EXPECT_EQ(rows[1].code, QVariant(3));
}

TEST_F(GoodsCsvTest, LineLimits) {
    // 119 separators give exactly 120 columns, the most a line may have.
    const QByteArray sep119(119, ';');
    EXPECT_EQ(Load(kHeader + "1" + sep119 + "\r\n").size(), 1u);
    EXPECT_EQ(Load(kHeader + "1;\"" + QByteArray(130, ';') + "\"\r\n").size(), 1u); // quoted ones
    // 2 + 16380 = 16382 bytes is the longest line that loads; one more byte fails.
    const QByteArray long16382 = "1;" + QByteArray(16380, 'n');
    EXPECT_EQ(Load(kHeader + long16382 + "\r\n").size(), 1u);

    AddGoods({77, QStringLiteral("kept"), kNull, 1, 1});
    const auto before = Table();
    const QByteArray long16383 = long16382 + "n";
    struct Case {
        QByteArray file;
        QString message;
    } cases[] = {
        {kHeader + "1" + sep119 + ";\r\n", kTooMany},
        {kHeader + long16383 + "\r\n",
         QStringLiteral("CSV string is too long: 1;") + QString(38, QLatin1Char('n')) + "..."},
        // 8192 Cyrillic letters are 16384 bytes in UTF-8.
        {"\xEF\xBB\xBF" + kHeader + QString(8192, QChar(0x0416)).toUtf8() + "\r\n", kTooMany},
    };
    // The too-long message quotes the line's first 40 characters followed by "...". The UTF-8 line
    // fails with the column-limit message instead, and each failure keeps the earlier rows.
    for (const Case& c : cases) {
        const QString path = WriteBytes(c.file);
        EXPECT_EQ(LoadError(*this, [&] { LoadGoodsCsv(csv, goods, path); }).toStdString(),
                  c.message.toStdString());
        EXPECT_EQ(Table(), before);
    }
}

TEST_F(GoodsCsvTest, LongLineKeepsItsFirst2048Bytes) {
    // Columns starting beyond the kept text read as no value.
    const auto rows = Load(kHeader + "1;" + QByteArray(3000, 'n') + ";;5;6\r\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (GoodsRow{1, QString(31, QLatin1Char('n')), kNull, kNull, kNull}));
}

TEST_F(GoodsCsvTest, Encodings) {
    const QString milk = QStringLiteral("Молоко");
    const QString longName = QStringLiteral("Молоко пастеризованное");
    // A UTF-8 mark at the start selects UTF-8 and is not part of the header. Without it, bytes are
    // read in the ANSI code page, the same conversion as ToAnsi and FromAnsi. After the mark, an
    // invalid UTF-8 byte becomes '?'.
    struct Case {
        QByteArray file;
        QVariant name;
    } cases[] = {
        {"\xEF\xBB\xBF" + kHeader + "1;" + milk.toUtf8() + ";;1;1\r\n", milk},
        {kHeader + "1;" + ToAnsi(milk) + ";;1;1\r\n", milk},
        // Without the mark UTF-8 is taken as ANSI: two characters a letter, cut at 31.
        {kHeader + "1;" + milk.toUtf8() + ";;1;1\r\n", FromAnsi(milk.toUtf8())},
        {kHeader + "1;" + longName.toUtf8() + ";;1;1\r\n", FromAnsi(longName.toUtf8().left(31))},
        {"\xEF\xBB\xBF" + kHeader +
             "1;a\xFF"
             "b;;1;1\r\n",
         QStringLiteral("a?b")},
    };
    for (const Case& c : cases) {
        const auto rows = Load(c.file);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].name, c.name) << c.file.toStdString();
    }
    // A first line of three bytes is never taken as the mark.
    EXPECT_NE(LoadError(*this, [&] { Load("\xEF\xBB\xBF\r\n"); }), QString());
}

TEST_F(GoodsCsvTest, LineEndsLoadAlike) {
    const std::vector<GoodsRow> expected = {{1, "a", kNull, 1, 1.0}, {2, "b", kNull, 2, 2.0}};
    // CRLF, LF and a lone CR each end a line, and a missing end on the last line still yields its
    // row.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        const QByteArray e(end);
        EXPECT_EQ(Load("INTCODE;NAME;BARCODE;DEPT;PRICE" + e + "1;a;;1;1" + e + "2;b;;2;2"),
                  expected)
            << "without a final line end";
        EXPECT_EQ(Load("INTCODE;NAME;BARCODE;DEPT;PRICE" + e + "1;a;;1;1" + e + "2;b;;2;2" + e),
                  expected);
    }
}

TEST_F(GoodsCsvTest, StreamJoinsCrLfAcrossBlocks) {
    // The CR is the last byte of the first block and the LF the first of the next.
    QByteArray first(TJvCsvStream::BufferSize - 1, 'x');
    const QString path = WriteBytes(first + "\r\nsecond\rthird\nfourth");
    TJvCsvStream stream(path);
    EXPECT_EQ(stream.ReadLine(), first);
    EXPECT_EQ(stream.ReadLine(), QByteArray("second"));
    EXPECT_EQ(stream.ReadLine(), QByteArray("third"));
    // Eof stays false while the unterminated last line is unread.
    EXPECT_FALSE(stream.Eof());
    EXPECT_EQ(stream.ReadLine(), QByteArray("fourth"));
    EXPECT_TRUE(stream.Eof());
}

TEST_F(GoodsCsvTest, FileErrors) {
    // A file that shrinks under the reader.
    const QString path = WriteBytes(kHeader + "1;a;;1;1\r\n");
    TJvCsvStream stream(path);
    // Truncating after the stream is constructed makes the next read fail with the CSV read error.
    ASSERT_TRUE(QFile::resize(path, 0));
    try {
        stream.ReadLine();
        FAIL() << "no error";
    } catch (const EJvCsvDataSetError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Can't read CSV file %1").arg(path));
    }
    // A folder cannot be opened as a file.
    try {
        // The folder error comes from the constructor, before any read.
        TJvCsvStream folder(dir.path());
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(
            e.Message.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(dir.path())));
    }
    // No file at the path: nothing happens.
    AddGoods({1, QStringLiteral("kept"), kNull, 1, 1});
    // A missing file or a folder makes LoadGoodsCsv return false, without throwing and without
    // touching the one kept row.
    EXPECT_FALSE(LoadGoodsCsv(csv, goods, PathOf(QStringLiteral("missing.csv"))));
    EXPECT_FALSE(LoadGoodsCsv(csv, goods, dir.path()));
    EXPECT_EQ(Table().size(), 1u);
}

// Every way out of a load closes the file, a failure in the header or in a
// data line included.
TEST_F(GoodsCsvTest, LoadsCloseTheFileWhateverTheOutcome) {
    // Counts the entries of /proc/self/fd, the process's open descriptors on Linux, before and
    // after each load.
    const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    // Files for a load that succeeds, an unknown header field, 121 columns and a 16383-byte line.
    const QByteArray files[] = {
        kHeader + "1;a;;1;1\r\n",
        "INTCODE;QTY\r\n1;2\r\n",
        kHeader + "1" + QByteArray(120, ';') + "\r\n",
        kHeader + "1;" + QByteArray(16381, 'n') + "\r\n",
    };
    const auto before = openFiles();
    for (const QByteArray& file : files) {
        const QString path = WriteBytes(file);
        try {
            // Only EJvCsvDataSetError is swallowed; another exception type fails the test.
            csv.LoadFromFile(path);
        } catch (const EJvCsvDataSetError&) {
        }
        EXPECT_EQ(openFiles(), before) << file.left(40).toStdString();
        // Closed before the next file, so each load starts from a closed set.
        csv.Close();
    }
}

TEST_F(GoodsCsvTest, RelativeNamesAreExpanded) {
    WriteBytes(kHeader + "1;a;;1;1\r\n", QStringLiteral("rel.csv"));
    const QString saved = QDir::currentPath();
    // ASSERT stops the test before loading if the working folder could not be changed.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    csv.LoadFromFile(QStringLiteral("rel.csv"));
    // Restores the working folder before the checks, since the rest of the process shares it.
    QDir::setCurrent(saved);
    // FileName holds the absolute path formed from the working folder at load time.
    EXPECT_EQ(csv.FileName(), PathOf(QStringLiteral("rel.csv")));
    EXPECT_EQ(csv.RecordCount(), 1);
}

TEST(CsvFieldDefinition, MakesTheFieldsItNames) {
    TJvCsvDataSet ds;
    // % is an integer, $ a string of default size 80, $5 a string of size 5 and & a float, with
    // entries separated by commas here.
    ds.SetCsvFieldDef(QStringLiteral("A:%,B:$,C:$5,D:&"));
    // Open then builds the fields without reading a file.
    ds.SetLoadsFromFile(false);
    ds.Open();
    ASSERT_EQ(ds.Fields().Count(), 4);
    EXPECT_EQ(ds.Fields()[1]->Size(), 80);
    EXPECT_EQ(ds.Fields()[2]->Size(), 5);
    EXPECT_EQ(ds.Fields()[3]->DataType(), TFieldType::Float);
    EXPECT_EQ(ds.GetColumnsAsString(), QStringLiteral("A,B,C,D"));
    ds.Close();
    // A missing type, an empty type, an unknown type letter, a non-numeric size or an empty name
    // each make Open throw and leave the set closed.
    for (const char* bad : {"A", "A:", "A:?", "A:$x", ":%"}) {
        ds.SetCsvFieldDef(QString::fromLatin1(bad));
        EXPECT_THROW(ds.Open(), EJvCsvDataSetError) << bad;
        EXPECT_FALSE(ds.Active());
    }
}

TEST(CsvQuoting, QuoteAndUnquoteAreInverse) {
    TJvCsvDataSet ds;
    // Covers empty text, a lone quote, doubled quotes and a value holding the separator and a line
    // end.
    for (const QString& v : {QString(), QStringLiteral("a"), QStringLiteral("\""),
                             QStringLiteral("x\"\"y"), QStringLiteral("a;b\r\n")}) {
        EXPECT_EQ(ds.UnquoteValue(ds.QuoteValue(v)), v) << v.toStdString();
    }
    // Only the outer quotes are removed and an undoubled inner quote is kept; a single quote
    // character comes back unchanged.
    EXPECT_EQ(ds.UnquoteValue(QStringLiteral("\"a\"b\"")), QStringLiteral("a\"b"));
    EXPECT_EQ(ds.UnquoteValue(QStringLiteral("\"")), QStringLiteral("\""));
}

} // namespace
