/*
 * Drives the main window through its Save, Save As and Open actions and checks the CSV bytes
 * written, the memory table, FilePath and the window caption. The fixture replaces file dialogs
 * and message boxes with hooks: each request is recorded, each message is answered with mrOk, and
 * each dialog gets whatever dialogAnswer holds, where empty acts as a cancel. Rows go into the
 * form's memory table through Add, while the grid view over that table decides which rows are
 * saved, in what order and with what price rounding. Opening checks that a bad file changes
 * nothing and a good one replaces the table.
 */
#include "DataSet.h"
#include "Dialogs.h"
#include "FileDialog.h"
#include "cxGrid.h"
#include "cxGridFilter.h"
#include "fMain.h"
#include "uParams.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

// Every saved file starts with this header, columns in this order and ending in CRLF; expected
// contents are built by appending data lines to it.
const QByteArray kHeader = "INTCODE;NAME;BARCODE;DEPT;PRICE\r\n";

// A main window with its dialogs and message boxes answered by the test.
class CsvWindowTest : public ::testing::Test {
protected:
    // The params file and both hooks are in place before the form is constructed, so anything the
    // form does while being built already sees them.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetParamsFile(dir.filePath(QStringLiteral("config.ini")));
        // The hooks in place before are kept so TearDown can put them back.
        previousMessages = SetMessageHook([this](const TMessageRequest& r) {
            messages.push_back(r.text);
            return static_cast<int>(mrOk);
        });
        // dialogAnswer stays empty until a test sets it, so the first dialog of a test is
        // cancelled.
        previousDialogs = SetFileDialogHook([this](const TFileDialogRequest& r) {
            dialogs.push_back(r);
            return dialogAnswer;
        });
        form = std::make_unique<TFmMain>();
    }
    // Runs in the reverse order of SetUp: the form is destroyed while the test's hooks are still
    // installed, then the earlier hooks are restored and the params file is cleared.
    void TearDown() override {
        form.reset();
        SetFileDialogHook(std::move(previousDialogs));
        SetMessageHook(std::move(previousMessages));
        SetParamsFile(QString());
    }

    // Leaves BARCODE unset and DEPT at 1, so each expected line has an empty third field and 1 in
    // the fourth; Add(1, "a", 1.5) is written as "1;a;;1;1.5".
    void Add(int code, const QString& name, double price) {
        TJvMemoryData& t = *form->dsMemTable;
        t.Append();
        form->dsMemTableINTCODE->SetAsInteger(code);
        form->dsMemTableNAME->SetAsString(name);
        form->dsMemTableDEPT->SetAsInteger(1);
        form->dsMemTablePRICE->SetAsFloat(price);
        t.Post();
    }
    // Walks the table from First to Eof in its own record order, not the grid's, and leaves the
    // cursor past the last row.
    QList<int> Codes() {
        QList<int> out;
        for (form->dsMemTable->First(); !form->dsMemTable->Eof(); form->dsMemTable->Next())
            out << form->dsMemTableINTCODE->AsInteger();
        return out;
    }
    // A file that cannot be opened is a non-fatal failure naming the path, and yields empty bytes.
    QByteArray Read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    // Returns the full path so a test can use it directly as the dialog answer.
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // For a file /t/goods.csv the expected caption is ProgramTitle followed by " [/t/goods.csv]".
    QString Caption(const QString& path) { return ProgramTitle + " [" + path + "]"; }

    QTemporaryDir dir;
    std::unique_ptr<TFmMain> form;
    // Both lists grow over the whole test, so later checks compare counts such as dialogs.size()
    // going from 1 to 2 to 3.
    std::vector<QString> messages;
    std::vector<TFileDialogRequest> dialogs;
    QString dialogAnswer;
    TMessageHook previousMessages;
    TFileDialogHook previousDialogs;
};

// The first Save with no known file asks for a path; a cancel leaves caption and FilePath alone,
// an answer sets both, and later Saves write straight to FilePath.
TEST_F(CsvWindowTest, SaveAsksForAPathOnceThenWritesWithoutADialog) {
    Add(1, QStringLiteral("a"), 1.5);
    const QString caption = form->windowTitle();
    form->cmSaveFile->trigger(); // cancelled
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].filter, QStringLiteral("Файлы CSV (*.csv);;Все файлы (*)"));
    EXPECT_EQ(dialogs[0].defaultExt, QStringLiteral("csv"));
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_TRUE(form->FilePath.isEmpty());

    // "goods" is saved as goods.csv, the defaultExt of the request checked above.
    dialogAnswer = dir.filePath(QStringLiteral("goods")); // typed without extension
    form->cmSaveFile->trigger();
    const QString path = dir.filePath(QStringLiteral("goods.csv"));
    EXPECT_EQ(form->FilePath, path);
    EXPECT_EQ(form->windowTitle(), Caption(path));
    EXPECT_EQ(Read(path), kHeader + "1;a;;1;1.5\r\n");

    Add(2, QStringLiteral("b"), 2);
    form->cmSaveFile->trigger();
    EXPECT_EQ(dialogs.size(), 2u) << "no dialog once the file is known";
    EXPECT_EQ(Read(path), kHeader + "1;a;;1;1.5\r\n2;b;;1;2\r\n");
    // "Сохранить как..." always asks, and shows the last name chosen.
    dialogAnswer.clear();
    // With the answer cleared this Save As is cancelled; only the name it offered, the last file
    // chosen, is checked.
    form->cmSaveFileAs->trigger();
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[2].fileName, path);
    EXPECT_TRUE(messages.empty());
}

// Sorting by NAME and a NotEqual filter hiding "Hidden" make the file hold codes 2, 3, 1 (Apple,
// Banana, Cherry) and drop code 4, while the table itself stays 1, 2, 3, 4.
TEST_F(CsvWindowTest, SaveWritesTheRowsTheGridShowsInItsOrder) {
    Add(1, QStringLiteral("Cherry"), 3);
    Add(2, QStringLiteral("Apple"), 1);
    Add(3, QStringLiteral("Banana"), 2);
    Add(4, QStringLiteral("Hidden"), 9);
    const int nameCol = form->uiView->columnByFieldName(QStringLiteral("NAME"))->index();
    form->uiView->sortByColumn(nameCol, Qt::AscendingOrder);
    // One condition on the NAME column; rows whose name equals "Hidden" are left out of the view.
    TcxColumnFilter filter;
    TcxFilterCondition notHidden;
    notHidden.op = TcxFilterOperator::NotEqual;
    notHidden.value = QStringLiteral("Hidden");
    filter.conditions.push_back(notHidden);
    form->uiView->setColumnFilter(nameCol, filter);

    const QString path = dir.filePath(QStringLiteral("sorted.csv"));
    // Calls SaveCsv directly, so no dialog is involved.
    form->SaveCsv(path);
    EXPECT_EQ(Read(path), kHeader + "2;Apple;;1;1\r\n3;Banana;;1;2\r\n1;Cherry;;1;3\r\n");
    EXPECT_EQ(Codes(), (QList<int>{1, 2, 3, 4})) << "the table keeps its own order";
}

// A price is written as the grid holds it: the stored number rounded to
// 1/10000, halves to even.
TEST_F(CsvWindowTest, PricesAreWrittenAsTheGridsCurrencyValues) {
    // 1.23456789 rounds to 1.2346 and 1e-7 to 0; 0.03125 and 0.09375 are exact halves at the fifth
    // decimal and go to the even digit, 0.0312 and 0.0938; -2.00004 becomes -2 with no trailing
    // zeros; 1e300 is written in exponent form.
    const struct {
        double stored;
        const char* written;
    } cases[] = {{1.23456789, "1.2346"}, {1e-7, "0"},    {0.03125, "0.0312"}, {0.09375, "0.0938"},
                 {-2.00004, "-2"},       {12.5, "12.5"}, {1e300, "1E300"}}; // beyond the currency
                                                                            // range: as stored
    QByteArray expected = kHeader;
    // Codes count up from 1, so the first field of each expected line matches the order in which
    // the rows were added.
    int code = 0;
    for (const auto& c : cases) {
        Add(++code, QStringLiteral("p"), c.stored);
        expected += QByteArray::number(code) + ";p;;1;" + c.written + "\r\n";
    }
    const QString path = dir.filePath(QStringLiteral("prices.csv"));
    form->SaveCsv(path);
    EXPECT_EQ(Read(path).toStdString(), expected.toStdString());
    form->dsMemTable->First();
    // Only the written text is rounded; the stored price keeps all its digits.
    EXPECT_EQ(form->dsMemTablePRICE->AsFloat(), 1.23456789) << "the table keeps its number";
}

// The INTCODE column sorts by value, giving 9, 10, 100; a text comparison would give 10, 100, 9.
TEST_F(CsvWindowTest, GridSortsCodesAsNumbersForTheSave) {
    Add(10, QStringLiteral("ten"), 1);
    Add(9, QStringLiteral("nine"), 1);
    Add(100, QStringLiteral("hundred"), 1);
    const int codeCol = form->uiView->columnByFieldName(QStringLiteral("INTCODE"))->index();
    form->uiView->sortByColumn(codeCol, Qt::AscendingOrder);
    const QString path = dir.filePath(QStringLiteral("codes.csv"));
    form->SaveCsv(path);
    EXPECT_EQ(Read(path), kHeader + "9;nine;;1;1\r\n10;ten;;1;1\r\n100;hundred;;1;1\r\n");
}

// A plain file named "blocker" means "blocker/x.csv" cannot be created; the message starts with
// that path in quotes, and FilePath and caption still name the file SaveCsv wrote first.
TEST_F(CsvWindowTest, FailedSaveKeepsPathAndCaption) {
    Add(1, QStringLiteral("a"), 1);
    const QString good = dir.filePath(QStringLiteral("good.csv"));
    form->SaveCsv(good);
    Write(QStringLiteral("blocker"), "x");
    dialogAnswer = dir.filePath(QStringLiteral("blocker/x.csv"));
    form->cmSaveFileAs->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Cannot create file \"%1\". ")
                                           .arg(dir.filePath(QStringLiteral("blocker/x.csv")))))
        << messages[0].toStdString();
    EXPECT_EQ(form->FilePath, good);
    EXPECT_EQ(form->windowTitle(), Caption(good));
}

// Saving over a file-size limit (a quota, "ulimit -f") fails part-way: the
// error box, the old file and the table as they were, no temporary file, and
// the program still running.  The limit is set in a child process, which
// removes its own copy of the folder.
TEST_F(CsvWindowTest, SaveOverTheFileSizeLimitKeepsTheProgramTheTableAndTheOldFile) {
    // The threadsafe style re-executes the test binary to run only this test in the child, so the
    // child builds its own fixture, temporary directory and rows before saveUnderTheLimit runs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Add(1, QStringLiteral("old"), 1);
    const QString path = dir.filePath(QStringLiteral("goods.csv"));
    form->SaveCsv(path);
    const QByteArray old = Read(path);
    // 1998 more rows with a long name bring the table to the 1999 rows checked below and make the
    // new file far bigger than the limit.
    for (int code = 2; code <= 1999; ++code)
        Add(code, QStringLiteral("Товар с довольно длинным именем"), code + 0.5);
    const auto saveUnderTheLimit = [&] {
        // std::_Exit skips destructors, so the child's temporary directory is removed here by hand
        // first.
        const auto exitWith = [&](int code) {
            dir.remove();
            std::_Exit(code);
        };
        rlimit limit{};
        // A 16384-byte cap stops the write part-way, well after the old file's few bytes would
        // fit.
        limit.rlim_cur = limit.rlim_max = 16384; // the new file is about 90 KB
        // Exit code 2 means only that the limit could not be set.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            exitWith(2);
        form->cmSaveFile->trigger();
        // Each failed check sets its own bit, so the exit code tells which ones failed: 12 means
        // both a wrong message and a changed old file.
        int fault = 0;
        if (messages.size() != 1 ||
            !messages[0].startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)))
            fault |= 4;
        if (Read(path) != old)
            fault |= 8;
        if (QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System) !=
            QStringList{QStringLiteral("goods.csv")})
            fault |= 16; // a temporary file was left
        if (form->dsMemTable->RecordCount() != 1999 || form->FilePath != path)
            fault |= 32;
        exitWith(fault);
    };
    // The parent expects exit code 0 and does not check stderr.
    EXPECT_EXIT(saveUnderTheLimit(), ::testing::ExitedWithCode(0), "");
}

// A goods file kept elsewhere behind a link that names a file not made yet:
// "Сохранить как..." makes that file and keeps the link.
TEST_F(CsvWindowTest, SaveThroughALinkToAFileNotMadeYetKeepsTheLink) {
    // The link goods.csv points at the relative path shop/goods.csv, which does not exist yet; the
    // save must create it inside shop, leave goods.csv a symlink and keep the link's path as
    // FilePath.
    Add(1, QStringLiteral("a"), 1.5);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shop")));
    const QString link = dir.filePath(QStringLiteral("goods.csv"));
    ASSERT_TRUE(QFile::link(QStringLiteral("shop/goods.csv"), link));
    dialogAnswer = link;
    form->cmSaveFileAs->trigger();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("shop/goods.csv"))), kHeader + "1;a;;1;1.5\r\n");
    EXPECT_EQ(form->FilePath, link);
}

// A cancelled Open and a file with an unknown QTY column both leave row 9, the caption and an
// empty FilePath; only the good file replaces the table with codes 1 and 2.
TEST_F(CsvWindowTest, OpenReplacesTheTableOrChangesNothing) {
    Add(9, QStringLiteral("old"), 1);
    const QString caption = form->windowTitle();
    form->cmOpenFile->trigger(); // cancelled
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0].save);
    EXPECT_TRUE(dialogs[0].fileMustExist);
    EXPECT_EQ(Codes(), (QList<int>{9}));

    // A bad header: the message, and the table, path and caption as they were.
    dialogAnswer = Write(QStringLiteral("bad.csv"), "INTCODE;QTY\r\n1;2\r\n");
    form->cmOpenFile->trigger();
    ASSERT_EQ(messages.size(), 1u);
    // The message is the chosen path, a colon, then the loader's error text.
    EXPECT_EQ(messages[0],
              dialogAnswer +
                  ": ProcessCsvHeaderRow: Field QTY found in file, but not in field definitions");
    EXPECT_EQ(Codes(), (QList<int>{9}));
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_TRUE(form->FilePath.isEmpty());

    dialogAnswer = Write(QStringLiteral("good.csv"), kHeader + "1;a;;1;1\r\n2;b;;2;2\r\n");
    form->cmOpenFile->trigger();
    EXPECT_EQ(Codes(), (QList<int>{1, 2}));
    EXPECT_EQ(form->FilePath, dialogAnswer);
    EXPECT_EQ(form->windowTitle(), Caption(dialogAnswer));
    // The grid shows both loaded rows, so none is filtered out.
    EXPECT_EQ(form->uiView->visibleSourceRows().size(), 2);
    // New rows carry no error marks until the next check.
    form->dsMemTable->First();
    // VALID 0 on the first loaded row means no error mark.
    EXPECT_EQ(form->dsMemTableVALID->AsInteger(), 0);
}

// A name chosen without an extension opens the file with ".csv" when there is
// one, else the file as named.
TEST_F(CsvWindowTest, OpenFindsTheFileWithOrWithoutTheExtension) {
    // Only "plain" exists, so it opens as named; only goods.csv exists, so the extension is added;
    // when both exist, both.csv wins. Files from earlier cases stay in the folder, but the names
    // never overlap.
    struct Case {
        std::vector<const char*> files; // each holds one row whose code is its index + 1
        const char* chosen;
        const char* opened;
    } cases[] = {
        {{"plain"}, "plain", "plain"},
        {{"goods.csv"}, "goods", "goods.csv"},
        {{"both", "both.csv"}, "both", "both.csv"},
    };
    for (const Case& c : cases) {
        int code = 0;
        for (const char* name : c.files)
            Write(QString::fromLatin1(name), kHeader + QByteArray::number(++code) + ";x;;1;1\r\n");
        dialogAnswer = dir.filePath(QString::fromLatin1(c.chosen));
        form->cmOpenFile->trigger();
        const QString opened = dir.filePath(QString::fromLatin1(c.opened));
        EXPECT_EQ(form->FilePath, opened) << c.chosen;
        const auto at = std::find_if(c.files.begin(), c.files.end(), [&](const char* f) {
            return dir.filePath(QString::fromLatin1(f)) == opened;
        });
        // The distance from the start of the list to the match, plus one, is the code that file
        // holds.
        EXPECT_EQ(Codes(), (QList<int>{static_cast<int>(at - c.files.begin()) + 1})) << c.chosen;
    }
    EXPECT_TRUE(messages.empty());
}

// A name with quotes, a semicolon and Cyrillic letters, and 0.125, which needs no rounding, come
// back unchanged after a save, an emptied table and a load.
TEST_F(CsvWindowTest, SavedFileOpensBackToTheSameRows) {
    Add(1, QStringLiteral("Молоко \"Весёлое\"; 1л"), 89.9);
    Add(2, QStringLiteral("x"), 0.125);
    const QString path = dir.filePath(QStringLiteral("trip.csv"));
    form->SaveCsv(path);
    form->dsMemTable->EmptyTable();
    form->LoadCsv(path);
    ASSERT_EQ(Codes(), (QList<int>{1, 2}));
    form->dsMemTable->First();
    EXPECT_EQ(form->dsMemTableNAME->AsString(), QStringLiteral("Молоко \"Весёлое\"; 1л"));
    form->dsMemTable->Next();
    EXPECT_EQ(form->dsMemTablePRICE->AsFloat(), 0.125);
}

} // namespace
