// The goods table: entry filters, the row check and its error bits, the red
// cells, and the popup menu's commands.
#include "GoodsWindow.h"

#include "CaseName.h"
#include "Conversions.h"
#include "Currency.h"
#include "Dialogs.h"
#include "MessageRecorder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <initializer_list>
#include <string>

namespace {

// Tests the goods table window through a GoodsWindow harness: the text filters on INTCODE, DEPT
// and PRICE, the barcode check digit, the row check that writes error bits into the hidden VALID
// column, the red cell styles, the popup menu commands, key navigation and the column setup. Each
// test builds its own GoodsWindow and adds rows as value lists in the order INTCODE, NAME,
// BARCODE, DEPT, PRICE, with an optional sixth value for VALID. Changes to a record go through
// Edit, then a setter, then Post. MessageRecorder captures every message box and returns its
// scripted answers in order. Tests that change FormatSettings save them first and restore them at
// the end.
const QVariant kNull;

// ---- Entry filters ---------------------------------------------------------

struct FilterCase {
    // Used as the gtest case name through CaseName, so it must be unique within the suite.
    std::string name;
    // Field name as given to FieldByName. MessageFor and Previous treat any name other than
    // INTCODE or DEPT as PRICE.
    const char* field;
    QString text;
    // True when SetText must throw Exception and leave the stored value unchanged.
    bool refused;
    QVariant stored; // Integer fields: int; PRICE: units of 1/10000 as qint64
};

// Compared exactly against the exception message and the box text, so any change to the filter
// messages must be made here too.
const QString kIntCodeMsg = QStringLiteral("Некорректное значение поля <Вн.код>");
const QString kDeptMsg = QStringLiteral("Некорректное значение поля <Отдел>");
const QString kPriceMsg = QStringLiteral("Некорректное значение поля <Цена>");

class EntryFilter : public ::testing::TestWithParam<FilterCase> {};

// Picks the expected refusal message. Any field other than INTCODE or DEPT gets the price message.
QString MessageFor(const char* field) {
    const QString f = QString::fromLatin1(field);
    return f == "INTCODE" ? kIntCodeMsg : f == "DEPT" ? kDeptMsg : kPriceMsg;
}

// Field values of the cases' "previous value", kept when a text is refused.
QVariant Previous(const char* field) {
    // The value 7 (or 7.5 for PRICE) is not among the accepted results in the cases, so an
    // unchanged field can be told apart from a stored one.
    return QString::fromLatin1(field) == "PRICE" ? QVariant(7.5) : QVariant(7);
}

TEST_P(EntryFilter, StoresOrRefusesTypedText) {
    const FilterCase& c = GetParam();
    GoodsWindow w;
    // The row starts valid: INTCODE 1, DEPT 1, price 1.0 and an empty barcode.
    w.AddRow({1, "A", kNull, 1, 1.0});
    TField* field = w.table().FieldByName(c.field);
    w.table().First();
    w.table().Edit();
    // SetValue skips the text filter, so the previous value is stored even though the test is
    // about text entry.
    field->SetValue(Previous(c.field));
    w.table().Post();

    w.table().Edit();
    if (c.refused) {
        // In a refused case SetText must throw. If it returns instead, FAIL records the accepted
        // text and ends the test.
        try {
            field->SetText(c.text);
            FAIL() << "accepted " << c.text.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, MessageFor(c.field));
        }
        // The record is still in edit state after the refusal. Posting it proves that nothing from
        // the refused text was left pending.
        w.table().Post();
        EXPECT_EQ(w.Value(0, c.field), Previous(c.field));
        return;
    }
    field->SetText(c.text);
    w.table().Post();
    // Prices are compared in currency units of 1/10000. For example, "0.1235" must give 1235
    // units. Integer fields are compared as int.
    if (QString::fromLatin1(c.field) == "PRICE") {
        EXPECT_EQ(field->AsCurrency().Units(), c.stored.toLongLong());
    } else {
        EXPECT_EQ(field->AsInteger(), c.stored.toInt());
    }
}

// The filter bounds shown here are 99999 for INTCODE and 16 for DEPT. Negative numbers pass both
// filters and are flagged later by the row check. "0", words and empty text are refused. For
// PRICE, "999999.99" times 10000 gives 9999999900 units. One more thousandth is refused, "-1" is
// refused while "-2" is stored as -20000, and four decimals are kept as typed.
INSTANTIATE_TEST_SUITE_P(
    Texts, EntryFilter,
    ::testing::Values(FilterCase{"IntCodeZero", "INTCODE", "0", true, {}},
                      FilterCase{"IntCodeWord", "INTCODE", QStringLiteral("код"), true, {}},
                      FilterCase{"IntCodeEmpty", "INTCODE", "", true, {}},
                      FilterCase{"IntCodeMax", "INTCODE", "99999", false, 99999},
                      FilterCase{"IntCodeTooBig", "INTCODE", "100000", true, {}},
                      FilterCase{"IntCodeNegativePasses", "INTCODE", "-5", false, -5},
                      FilterCase{"DeptMax", "DEPT", "16", false, 16},
                      FilterCase{"DeptTooBig", "DEPT", "17", true, {}},
                      FilterCase{"DeptNegativePasses", "DEPT", "-3", false, -3},
                      FilterCase{"DeptWord", "DEPT", "x", true, {}},
                      FilterCase{"PriceFallbackValue", "PRICE", "-1", true, {}},
                      FilterCase{"PriceWord", "PRICE", "abc", true, {}},
                      FilterCase{"PriceEmpty", "PRICE", "", true, {}},
                      FilterCase{"PriceNegativePasses", "PRICE", "-2", false, qint64(-20000)},
                      FilterCase{"PriceMax", "PRICE", "999999.99", false, qint64(9999999900)},
                      FilterCase{"PriceAboveMax", "PRICE", "999999.991", true, {}},
                      FilterCase{"PriceFourDecimalsKept", "PRICE", "0.1235", false, qint64(1235)}),
    CaseName<::testing::TestParamInfo<FilterCase>>);

// With ',' as the decimal separator, "12,5" is stored as 12.5 × 10000 = 125000 units and "12.5" is
// refused. The saved settings are restored at the end because FormatSettings is shared by later
// tests.
TEST(EntryFilterLocale, PriceUsesTheLocaleDecimalSeparator) {
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    GoodsWindow w;
    // PRICE starts null, so the stored 125000 can only come from the typed text.
    w.AddRow({1, "A", kNull, 1, kNull});
    w.table().First();
    w.table().Edit();
    TField* price = w.table().FieldByName("PRICE");
    price->SetText("12,5");
    EXPECT_EQ(price->AsCurrency().Units(), 125000);
    EXPECT_THROW(price->SetText("12.5"), Exception);
    w.table().Post();
    FormatSettings() = saved;
}

// What the operator types into a grid cell reaches the field only through
// its filter; a refusal is shown in the exception box and stores nothing.
TEST(EntryFilterGrid, TypedCellTextPassesTheFilter) {
    // Created before the window so that every box the window shows is recorded.
    MessageRecorder boxes;
    GoodsWindow w;
    w.AddRow({5, "A", kNull, 2, 1.0});
    // The source model and the INTCODE column index are read once. The cell index reads the stored
    // value back through Qt::UserRole.
    QAbstractItemModel* model = w.window->uiView->model();
    const int intCodeColumn = w.window->uiView->columnByFieldName("INTCODE")->index();
    const QModelIndex cell = model->index(0, intCodeColumn);

    w.window->show();
    QAbstractItemView* cells = w.window->uiView->itemView();
    auto typeInto = [&](const QString& text) {
        // As the operator does: open the cell's editor, type, press Enter.
        const QModelIndex viewCell = cells->model()->index(0, intCodeColumn);
        cells->setCurrentIndex(viewCell);
        cells->edit(viewCell);
        // The editor is the QLineEdit that edit() placed in the viewport. An ASSERT inside the
        // lambda returns only from the lambda, not from the test.
        QLineEdit* editor = cells->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits on a queued call
        // Deletes the closed editor now, so the next findChild cannot return the old, closed line
        // edit instead of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // 100000 is one above the INTCODE bound of 99999. The test expects one box with the INTCODE
    // message and the stored value still 5.
    typeInto("100000");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kIntCodeMsg);
    EXPECT_EQ(model->data(cell, Qt::UserRole).toInt(), 5);

    // An accepted text shows no further box (the count stays 1) and reaches the table.
    typeInto("42");
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(w.Value(0, "INTCODE").toInt(), 42);
}

// A cell still open in its editor is part of the row being edited: the check
// (and so the upload) takes its text through the entry filter first.
TEST(EntryFilterGrid, CheckCommitsTheOpenCellEditor) {
    MessageRecorder boxes;
    GoodsWindow w;
    w.AddRow({5, "A", kNull, 40, 1.0}); // DEPT wrong until the typed value lands
    w.window->show();
    QAbstractItemView* cells = w.window->uiView->itemView();
    const QModelIndex cell =
        cells->model()->index(0, w.window->uiView->columnByFieldName("DEPT")->index());
    // The DEPT cell is opened and "7" is typed without Enter, so the text exists only in the
    // editor when the check starts.
    cells->setCurrentIndex(cell);
    cells->edit(cell);
    QLineEdit* editor = cells->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "7");

    // The check commits the editor first. DEPT becomes 7, which clears the 0x08 bit that 40 would
    // set, and no box is shown.
    EXPECT_TRUE(w.window->ValidateTable());
    EXPECT_EQ(w.Value(0, "DEPT").toInt(), 7);
    EXPECT_EQ(w.Valid(0), 0);
    EXPECT_TRUE(boxes.shown.empty());

    // A refused text is shown once and stops the check silently: the field
    // keeps its value and the cell's editor the operator's text.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor
    cells->edit(cell);
    editor = cells->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // 17 is one above the DEPT filter bound of 16.
    QTest::keyClicks(editor, "17");
    // A refused editor text makes the check throw EAbort instead of returning false. The box is
    // the only report.
    EXPECT_THROW(w.window->ValidateTable(), EAbort);
    // Events are processed before the boxes are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kDeptMsg);
    EXPECT_EQ(w.Value(0, "DEPT").toInt(), 7);
    // After the refusal the table is back in Browse state, not left in Edit.
    EXPECT_EQ(w.table().State(), TDataSetState::Browse);
    // The editor stays open on the cell and still holds "17", so the operator can correct the
    // text.
    auto* open = qobject_cast<QLineEdit*>(cells->indexWidget(cell));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("17"));
}

// ---- CheckBarcode -----------------------------------------------------------

struct BarcodeCase {
    // Used as the gtest case name, so it must be unique.
    std::string name;
    QString text;
    bool valid;
};

class Barcode : public ::testing::TestWithParam<BarcodeCase> {};

TEST_P(Barcode, CheckDigit) {
    // CheckBarcode is static, so no window is built for these cases.
    EXPECT_EQ(TFmMain::CheckBarcode(GetParam().text), GetParam().valid);
}

// Lengths 8, 12 and 13 are accepted when the check digit is right, while 11 characters and empty
// text are refused. For "12345670", the weights 3 and 1 alternate from the left over the first
// seven digits: 3+2+9+4+15+6+21 = 60. The check digit is then 0, and the full sum 60 is a multiple
// of 10.
INSTANTIATE_TEST_SUITE_P(
    Texts, Barcode,
    ::testing::Values(BarcodeCase{"Ean8", "12345670", true},
                      BarcodeCase{"Ean8WrongDigit", "12345678", false},
                      BarcodeCase{"UpcA", "123456789012", true},
                      BarcodeCase{"UpcAWrongDigit", "123456789010", false},
                      BarcodeCase{"Ean13", "1234567890128", true},
                      BarcodeCase{"Ean13WrongDigit", "1234567890120", false},
                      BarcodeCase{"ElevenCharacters", "12345678905", false},
                      BarcodeCase{"Empty", "", false},
                      // Weighted sum 0 without any digit test: ":" counts as 10.
                      BarcodeCase{"NonDigitsByArithmetic", "0000000:", true}),
    CaseName<::testing::TestParamInfo<BarcodeCase>>);

// ---- ValidateTable ----------------------------------------------------------

struct RowCase {
    std::string name;
    // An empty list adds a row whose every field is null.
    QVariantList row; // INTCODE, NAME, BARCODE, DEPT, PRICE
    // Expected VALID bits: 0x01 INTCODE, 0x02 NAME, 0x04 BARCODE, 0x08 DEPT, 0x10 PRICE.
    int bits;
};

class RowCheck : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowCheck, ErrorBits) {
    const RowCase& c = GetParam();
    GoodsWindow w;
    w.AddRow({1, "A", kNull, 1, kNull}); // a good row before the one tested
    w.AddRow(c.row);
    // ValidateTable returns true only when no row gets a bit. The good first row must keep 0.
    EXPECT_EQ(w.window->ValidateTable(), c.bits == 0);
    EXPECT_EQ(w.Valid(0), 0);
    EXPECT_EQ(w.Valid(1), c.bits);
}

// A row left untouched gets 0x01|0x02|0x08 = 0x0B, because a null barcode and a null price are not
// flagged. Names are trimmed of blanks and control characters, and a 31-character name passes.
// Barcodes are trimmed before the digit check. 999999.9901 is one currency unit above the maximum
// and is flagged. "Everything" sets all five bits, 0x1F.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowCheck,
    ::testing::Values(RowCase{"Good", {1, "A", kNull, 1, kNull}, 0},
                      RowCase{"Untouched", {}, 0x01 | 0x02 | 0x08},
                      RowCase{"NameBlanks", {1, "   ", kNull, 1, 1.0}, 0x02},
                      RowCase{"NameControlsTrimmed", {1, "\t A\x1f", kNull, 1, 1.0}, 0},
                      RowCase{"Name31", {1, QString(31, 'n'), kNull, 1, 1.0}, 0},
                      RowCase{"BarcodeBlanks", {1, "A", "   ", 1, 1.0}, 0x04},
                      RowCase{"BarcodeWrongDigit", {1, "A", "12345678", 1, 1.0}, 0x04},
                      RowCase{"BarcodeGood", {1, "A", " 12345670 ", 1, 1.0}, 0},
                      RowCase{"IntCodeNegative", {-5, "A", kNull, 1, 1.0}, 0x01},
                      RowCase{"IntCodeZero", {0, "A", kNull, 1, 1.0}, 0x01},
                      RowCase{"IntCodeTooBig", {100000, "A", kNull, 1, 1.0}, 0x01},
                      RowCase{"DeptNegative", {1, "A", kNull, -3, 1.0}, 0x08},
                      RowCase{"DeptTooBig", {1, "A", kNull, 17, 1.0}, 0x08},
                      RowCase{"PriceMax", {1, "A", kNull, 1, 999999.99}, 0},
                      RowCase{"PriceJustAbove", {1, "A", kNull, 1, 999999.9901}, 0x10},
                      RowCase{"PriceNegative", {1, "A", kNull, 1, -2.0}, 0x10},
                      // A CSV value beyond the currency range flags the cell, it does not
                      // stop the check.
                      RowCase{"PriceHuge", {1, "A", kNull, 1, 1e30}, 0x10},
                      RowCase{"Everything", {-1, " ", "1", 99, -0.01}, 0x1F}),
    CaseName<::testing::TestParamInfo<RowCase>>);

// With no rows there is nothing to flag, so the check returns true.
TEST(ValidateTable, EmptyTableIsValid) {
    GoodsWindow w;
    EXPECT_TRUE(w.window->ValidateTable());
}

// The row is still in Edit with DEPT 40. The check posts it, keeps the value 40 and flags DEPT
// with 0x08.
TEST(ValidateTable, RowBeingEditedIsPostedAndChecked) {
    GoodsWindow w;
    w.AddRow({1, "A", kNull, 1, kNull});
    w.table().First();
    w.table().Edit();
    w.table().FieldByName("DEPT")->SetAsInteger(40);
    EXPECT_FALSE(w.window->ValidateTable());
    EXPECT_EQ(w.Value(0, "DEPT").toInt(), 40);
    EXPECT_EQ(w.Valid(0), 0x08);
}

// All four rows have DEPT 99 and old VALID 0x10. The check stores new bits by posting each row, so
// failing the third post shows where the walk stopped.
TEST(ValidateTable, ErrorDuringTheWalkStopsItAndRestoresTheRow) {
    GoodsWindow w;
    for (int i = 1; i <= 4; ++i) {
        w.AddRow({i, "A", kNull, 99, kNull, 0x10}); // DEPT wrong; old bits 0x10
    }
    w.table().SetRecNo(2);
    w.window->uiView->setFocusedSourceRow(1);
    int posts = 0;
    // The hook counts posts and throws on the third one, which is the store for the third row.
    w.table().BeforePost = [&](TDataSet&) {
        if (++posts == 3) {
            throw Exception(QStringLiteral("refused"));
        }
    };
    // The exception passes out of ValidateTable unchanged. Rows already stored keep their new
    // bits, and the failed row and the rows after it keep 0x10.
    EXPECT_THROW(w.window->ValidateTable(), Exception);
    // The hook is cleared so that no later post in this test throws.
    w.table().BeforePost = nullptr;
    EXPECT_EQ(w.Valid(0), 0x08);
    EXPECT_EQ(w.Valid(1), 0x08);
    EXPECT_EQ(w.Valid(2), 0x10); // its store failed
    EXPECT_EQ(w.Valid(3), 0x10); // not reached
    // After the failure the record position, the enabled controls and the grid focus are all as
    // they were before the check.
    EXPECT_EQ(w.table().RecNo(), 2);
    EXPECT_FALSE(w.table().ControlsDisabled());
    EXPECT_EQ(w.window->uiView->focusedSourceRow(), 1);
}

// Bits change only when the check runs. Fixing DEPT to 2 and posting leaves 0x08 in place until
// the next ValidateTable, and IsCellValid reports the stored bit.
TEST(ValidateTable, EditingKeepsBitsUntilTheNextCheck) {
    GoodsWindow w;
    w.AddRow({1, "A", kNull, 99, kNull});
    ASSERT_FALSE(w.window->ValidateTable());
    w.table().First();
    w.table().Edit();
    w.table().FieldByName("DEPT")->SetAsInteger(2);
    w.table().Post();
    EXPECT_EQ(w.Valid(0), 0x08);
    EXPECT_FALSE(w.window->IsCellValid(0, 0x08));
    EXPECT_TRUE(w.window->ValidateTable());
    EXPECT_TRUE(w.window->IsCellValid(0, 0x08));
}

// ---- Cell styles -------------------------------------------------------------

TEST(CellStyle, RedOnlyInTheColumnsOfTheRowsBits) {
    GoodsWindow w;
    TFmMain& m = *w.window;
    // INTCODE 0 sets bit 0x01 and the wrong check digit in BARCODE sets 0x04. The other fields are
    // valid.
    w.AddRow({0, "A", "12345678", 1, kNull}); // INTCODE and BARCODE wrong
    w.AddRow({1, "A", kNull, 1, kNull});
    m.ValidateTable();
    // This row would get 0x0B if checked, but it keeps VALID 0 because it was added after the
    // check.
    w.AddRow({}); // added after the check: no red yet

    using Handler = const TcxStyle* (TFmMain::*)(int) const;
    // One content-style handler per visible column, in column order. Each takes a row index and
    // returns the error style when that column's bit is set in the row's VALID.
    const Handler handlers[] = {
        &TFmMain::uiViewINTCODEStylesGetContentStyle, &TFmMain::uiViewNAMEStylesGetContentStyle,
        &TFmMain::uiViewBARCODEStylesGetContentStyle, &TFmMain::uiViewDEPTStylesGetContentStyle,
        &TFmMain::uiViewPRICEStylesGetContentStyle};
    // True at the INTCODE and BARCODE positions, matching bits 0x01 and 0x04 of row 0.
    const bool red0[] = {true, false, true, false, false};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((m.*handlers[i])(0), red0[i] ? &m.uiStyleErr : &m.uiStyleOk);
        EXPECT_EQ((m.*handlers[i])(1), &m.uiStyleOk);
        EXPECT_EQ((m.*handlers[i])(2), &m.uiStyleOk);
    }
    // The error style is red. The ok style has no color set, so the grid's default shows through.
    EXPECT_EQ(m.uiStyleErr.color, QColor(Qt::red));
    EXPECT_FALSE(m.uiStyleOk.color.isValid());
}

// ---- Popup menu --------------------------------------------------------------

TEST(TableMenu, ItemsInOrder) {
    GoodsWindow w;
    QStringList texts;
    for (QAction* a : w.window->uiTableMenu->actions()) {
        // Separators are written as "-" so the expected list can show where they sit.
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Добавить"), QStringLiteral("Удалить"),
                                  QStringLiteral("Удалить все"), QStringLiteral("-"),
                                  QStringLiteral("Проверить")}));
}

// The new row is shown at the end and focused; it is stored once it holds a
// typed value and the operator moves on.
TEST(TableMenu, AppendAddsAnEmptyRowAtTheEndAndFocusesIt) {
    // The new row is added to the grid model only. The table still holds 2 records until the row
    // is left with a typed value.
    GoodsWindow w;
    w.AddRow({1, "A", kNull, 1, kNull});
    w.AddRow({2, "B", kNull, 1, kNull});
    w.window->uiView->setFocusedSourceRow(0);
    // The model gets a third row that is marked as new (newRow 2). Its INTCODE is null and its
    // VALID is 0, and the focus moves to it.
    w.window->pmAppend->trigger();
    TDataSetModel* rows = w.window->dsDataSource;
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->newRow(), 2);
    const int code = rows->columnOf(QStringLiteral("INTCODE"));
    EXPECT_FALSE(rows->index(2, code).data(TDataSetModel::ValueRole).isValid());
    EXPECT_EQ(
        rows->index(2, rows->columnOf(QStringLiteral("VALID"))).data(TDataSetModel::ValueRole),
        QVariant(0));
    EXPECT_EQ(w.window->uiView->focusedSourceRow(), 2);

    // The text "3" goes through the model, and so through the field's filter, as typed input
    // would.
    EXPECT_TRUE(rows->setData(rows->index(2, code), QStringLiteral("3")));
    w.window->uiView->setFocusedSourceRow(0);
    QApplication::processEvents(); // the row is left once the models are settled
    // Once the row is left, the table holds 3 records and the stored row has INTCODE 3 and VALID
    // 0.
    ASSERT_EQ(w.table().RecordCount(), 3);
    EXPECT_EQ(w.Value(2, "INTCODE"), QVariant(3));
    EXPECT_EQ(w.Valid(2), 0);
}

TEST(TableMenu, ValidateKeepsTheFocusedRowAndReportsErrors) {
    // Runs once with valid rows and once with DEPT 0 in the second row, which the check flags with
    // 0x08.
    for (bool withErrors : {false, true}) {
        SCOPED_TRACE(withErrors);
        MessageRecorder boxes;
        GoodsWindow w;
        for (int i = 1; i <= 5; ++i) {
            w.AddRow({i, "A", kNull, withErrors && i == 2 ? 0 : 1, kNull});
        }
        // The focused grid row and the table's record number are set to different rows, so the
        // test can see that each is restored on its own.
        w.window->uiView->setFocusedSourceRow(3);
        w.table().SetRecNo(4);
        w.window->pmValidate->trigger();
        EXPECT_EQ(w.window->uiView->focusedSourceRow(), 3);
        EXPECT_EQ(w.table().RecNo(), 4);
        // With errors the command shows a plain message box with "Есть ошибки". With no errors it
        // shows nothing.
        if (withErrors) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Есть ошибки"));
            EXPECT_EQ(boxes.shown[0].kind, TMessageRequest::Kind::ShowMessage);
            EXPECT_EQ(w.Valid(1), 0x08);
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
}

// An empty table passes the check, so the command shows no box.
TEST(TableMenu, ValidateOnAnEmptyTableShowsNothing) {
    MessageRecorder boxes;
    GoodsWindow w;
    w.window->pmValidate->trigger();
    EXPECT_TRUE(boxes.shown.empty());
}

// Selects the given rows of the grid, with the focus on `focused`.
void SelectRows(GoodsWindow& w, std::initializer_list<int> rows, int focused) {
    QAbstractItemView* cells = w.window->uiView->itemView();
    w.window->uiView->setFocusedSourceRow(focused);
    cells->selectionModel()->clearSelection();
    for (int row : rows) {
        cells->selectionModel()->select(cells->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

struct DeleteCase {
    std::string name;
    bool all;
    // The scripted reply to the confirmation box: mrYes, mrNo or mrCancel.
    int answer;
    // Record count expected after the command. Only mrYes deletes.
    int rowsLeft;
};

class DeleteCommand : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteCommand, AsksFirst) {
    const DeleteCase& c = GetParam();
    // The recorder answers the single confirmation box with c.answer.
    MessageRecorder boxes({c.answer});
    GoodsWindow w;
    for (int i = 1; i <= 5; ++i) {
        w.AddRow({i, QString::number(i), kNull, 1, kNull});
    }
    // Rows 2 and 4 (intcodes 2 and 4) selected, row 4 focused.
    SelectRows(w, {1, 3}, 3);
    // Checks that two rows, not just the focused one, count as selected before the command runs.
    ASSERT_EQ(w.window->uiView->selectedSourceRows().size(), 2);

    (c.all ? w.window->pmDeleteAll : w.window->pmDelete)->trigger();

    // Each command asks exactly once, with Yes, No and Cancel buttons and no icon. The text and
    // caption depend on which command ran.
    ASSERT_EQ(boxes.shown.size(), 1u);
    const TMessageRequest& box = boxes.shown[0];
    EXPECT_EQ(box.text, c.all ? QStringLiteral("Подтвердите удаление всех записей из таблицы")
                              : QStringLiteral("Подтвердите удаление"));
    EXPECT_EQ(box.caption,
              c.all ? QStringLiteral("Удалить все записи") : QStringLiteral("Удалить из таблицы"));
    EXPECT_EQ(box.buttons, unsigned(mbYes | mbNo | mbCancel));
    EXPECT_EQ(box.icon, TMessageIcon::None);
    ASSERT_EQ(w.table().RecordCount(), c.rowsLeft);
    // "Удалить" with Yes removes the selected rows (intcodes 2 and 4), not only the focused row,
    // which leaves 1, 3 and 5 in their order.
    if (!c.all && c.answer == mrYes) {
        QList<int> codes;
        for (int r = 0; r < w.table().RecordCount(); ++r) {
            codes << w.Value(r, "INTCODE").toInt();
        }
        EXPECT_EQ(codes, (QList<int>{1, 3, 5}));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteCommand,
                         ::testing::Values(DeleteCase{"SelectedYes", false, mrYes, 3},
                                           DeleteCase{"SelectedNo", false, mrNo, 5},
                                           DeleteCase{"SelectedCancel", false, mrCancel, 5},
                                           DeleteCase{"AllYes", true, mrYes, 0},
                                           DeleteCase{"AllNo", true, mrNo, 5},
                                           DeleteCase{"AllCancel", true, mrCancel, 5}),
                         CaseName<::testing::TestParamInfo<DeleteCase>>);

// A check from the popup menu must not narrow the operator's selection to
// the focused row: the next "Удалить" deletes every row that was selected.
TEST(TableMenu, ValidateKeepsTheSelectionForTheNextDelete) {
    // mrOk answers the "Есть ошибки" box that the DEPT 0 row causes. mrYes then confirms the
    // delete.
    MessageRecorder boxes({mrOk, mrYes});
    GoodsWindow w;
    for (int i = 1; i <= 5; ++i) {
        w.AddRow({i, QString::number(i), kNull, i == 2 ? 0 : 1, kNull});
    }
    SelectRows(w, {1, 3}, 3);
    w.window->pmValidate->trigger();
    // After the check the same two rows are selected and the focus is unchanged.
    EXPECT_EQ(w.window->uiView->selectedSourceRows(), (QList<int>{1, 3}));
    EXPECT_EQ(w.window->uiView->focusedSourceRow(), 3);

    // The delete acts on the selection kept from before the check, so intcodes 2 and 4 go.
    w.window->pmDelete->trigger();
    ASSERT_EQ(boxes.shown.size(), 2u);
    QList<int> codes;
    for (int r = 0; r < w.table().RecordCount(); ++r) {
        codes << w.Value(r, "INTCODE").toInt();
    }
    EXPECT_EQ(codes, (QList<int>{1, 3, 5}));
}

TEST(TableKeys, TabEnterAndDownMoveOnAndAppend) {
    GoodsWindow w;
    w.AddRow({1, "A", kNull, 1, kNull});
    w.AddRow({2, "B", kNull, 1, kNull});
    w.window->show();
    QAbstractItemView* cells = w.window->uiView->itemView();
    const int price = w.window->uiView->columnByFieldName("PRICE")->index();
    cells->setCurrentIndex(cells->model()->index(0, 0));
    // Tab moves one column to the right within the row.
    QTest::keyClick(cells, Qt::Key_Tab);
    EXPECT_EQ(cells->currentIndex().row(), 0);
    EXPECT_EQ(cells->currentIndex().column(), 1);
    cells->setCurrentIndex(cells->model()->index(0, price));
    // Return on PRICE, the last visible column, wraps to column 0 of the next row.
    QTest::keyClick(cells, Qt::Key_Return); // past PRICE (VALID is hidden)
    EXPECT_EQ(cells->currentIndex().row(), 1);
    EXPECT_EQ(cells->currentIndex().column(), 0);

    // Down on the last row appends a new model row (newRow 2), focuses it and keeps the cursor in
    // column 0.
    QTest::keyClick(cells, Qt::Key_Down); // the last row: a new one
    EXPECT_EQ(w.window->dsDataSource->rowCount(), 3);
    EXPECT_EQ(w.window->dsDataSource->newRow(), 2);
    EXPECT_EQ(w.window->uiView->focusedSourceRow(), 2);
    EXPECT_EQ(cells->currentIndex().column(), 0);
}

// ---- Columns -----------------------------------------------------------------

TEST(Columns, CaptionsOrderAndHiddenValid) {
    GoodsWindow w;
    TcxGridTableView* view = w.window->uiView;
    // The expected field order, paired by index with the captions below.
    const char* fields[] = {"INTCODE", "NAME", "BARCODE", "DEPT", "PRICE"};
    const QString captions[] = {QStringLiteral("Вн. код"), QStringLiteral("Наименование"),
                                QStringLiteral("Штрихкод"), QStringLiteral("Отдел"),
                                QStringLiteral("Цена")};
    // Each visible column must exist at its index with the expected caption.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(fields[i]);
        TcxGridColumn* column = view->columnByFieldName(fields[i]);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->index(), i);
        EXPECT_EQ(column->caption(), captions[i]);
        EXPECT_TRUE(column->visible());
    }
    // VALID is a grid column, but it is hidden and not offered for customization, so the operator
    // cannot show it.
    TcxGridColumn* valid = view->columnByFieldName("VALID");
    ASSERT_NE(valid, nullptr);
    EXPECT_FALSE(valid->visible());
    EXPECT_FALSE(valid->visibleForCustomization());
}

// With '.' and ',' as separators, 1234.5 is displayed as "1,234.50": two decimals with grouped
// thousands. The shared settings are restored afterwards.
TEST(Columns, PriceShowsTwoDecimalsWithThousands) {
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    FormatSettings().ThousandSeparator = QLatin1Char(',');
    GoodsWindow w;
    w.AddRow({1, "A", kNull, 1, 1234.5});
    EXPECT_EQ(w.table().FieldByName("PRICE")->DisplayTextAt(0), QStringLiteral("1,234.50"));
    FormatSettings() = saved;
}

} // namespace
