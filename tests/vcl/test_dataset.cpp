/*
 * Tests TJvMemoryData and TDataSetModel together. MemTable builds a four-field table with a hidden
 * VALID field that OnNewRecord sets to 0, and the tests drive its cursor, its Browse/edit states
 * and the rule for keeping or dropping an unposted new record. ModelTest wraps the same table in a
 * TDataSetModel and checks that posts, deletes and batched changes reach views as row insertions,
 * resets or single-cell changes. Those tests also check that setData and insertRows edit the data
 * set through the same rules as direct calls. Fields must be added before Open, and a model may be
 * built at any point, even mid-insert.
 */
#include "Conversions.h"
#include "DataSet.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A goods-like table: the shape the main window keeps.
class MemTable : public ::testing::Test {
protected:
    // The ',' separator makes the currency text "0,5" and the model's "12,5" parse; TearDown
    // restores the saved settings.
    void SetUp() override {
        saved_ = FormatSettings();
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        ds.SetName(QStringLiteral("dsMemTable"));
        // The field pointers are owned by ds and stay valid while it lives; the tests call through
        // them rather than FieldByName.
        code = ds.AddField(QStringLiteral("INTCODE"), TFieldType::Integer);
        name = ds.AddField(QStringLiteral("NAME"), TFieldType::String, 31);
        price = ds.AddField(QStringLiteral("PRICE"), TFieldType::Currency);
        valid = ds.AddField(QStringLiteral("VALID"), TFieldType::Integer);
        valid->SetVisible(false);
        // Every appended or inserted record starts with VALID 0, which is why a new record holding
        // only this value counts as unchanged.
        ds.OnNewRecord = [this](TDataSet&) { valid->SetAsInteger(0); };
        ds.Open();
    }
    void TearDown() override { FormatSettings() = saved_; }

    // Append, set two fields, then Post stores the row at once, so each call adds exactly one
    // record.
    void Add(int c, const QString& n) {
        ds.Append();
        code->SetAsInteger(c);
        name->SetAsString(n);
        ds.Post();
    }
    // The walk moves the cursor and ends with Eof set, with the current row still the last one.
    // Its First also leaves any pending new record, so it can store or drop that record as a side
    // effect.
    QList<int> Codes() {
        QList<int> out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << code->AsInteger();
        return out;
    }

    TFormatSettings saved_;
    TJvMemoryData ds;
    TField* code = nullptr;
    TField* name = nullptr;
    TField* price = nullptr;
    TField* valid = nullptr;
};

TEST_F(MemTable, RowsKeepInsertionOrderAndTheNewRecordDefault) {
    Add(3, QStringLiteral("c"));
    Add(1, QStringLiteral("a"));
    ds.First();
    // Insert places the new record before the current row, so the 9 lands ahead of 3 and 1.
    ds.Insert(); // before the first row
    code->SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(Codes(), (QList<int>{9, 3, 1}));
    // Every row, including those added by Add, got VALID 0 from OnNewRecord, while PRICE was never
    // written and stays null.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        EXPECT_FALSE(valid->IsNull());
        EXPECT_EQ(valid->AsInteger(), 0);
        EXPECT_EQ(price->IsNull(), true);
    }
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(MemTable, CursorWalkAndEdges) {
    // On an empty table, First sets both Eof and Bof, and fields read as null.
    ds.First();
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(code->IsNull()); // no row: no value
    for (int i = 1; i <= 3; ++i)
        Add(i, QStringLiteral("n"));
    ds.Last();
    EXPECT_EQ(ds.RecNo(), 3);
    // Moving past the last row sets Eof but does not leave that row, so code still reads 3.
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(code->AsInteger(), 3); // stays on the last row
    ds.SetRecNo(2);
    // From row 2, one Prior reaches row 1, and a second only sets Bof.
    ds.Prior();
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(code->AsInteger(), 1);
}

TEST_F(MemTable, DeleteMovesToTheFollowingRow) {
    for (int i = 1; i <= 4; ++i)
        Add(i, QStringLiteral("n"));
    ds.SetRecNo(2);
    // Deleting row 2 (code 2) makes the next row current. Deleting the last row sets Eof and falls
    // back to the new last row, code 3.
    ds.Delete();
    EXPECT_EQ(code->AsInteger(), 3);
    ds.Last();
    ds.Delete();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(code->AsInteger(), 3);
    EXPECT_EQ(Codes(), (QList<int>{1, 3}));
    // The usual "delete while walking" loop ends.
    ds.First();
    // The loop ends because deleting the final row leaves the table empty with Eof set; a further
    // Delete throws.
    while (!ds.Eof())
        ds.Delete();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST_F(MemTable, EditPostCancelAndMovesPostPendingEdits) {
    Add(1, QStringLiteral("a"));
    Add(2, QStringLiteral("b"));
    ds.First();
    ds.Edit();
    name->SetAsString(QStringLiteral("changed"));
    // Cancel restores the values from before Edit.
    ds.Cancel();
    EXPECT_EQ(name->AsString(), QStringLiteral("a"));
    ds.Edit();
    valid->SetAsInteger(0x0B);
    // Moving the cursor posts a pending edit rather than dropping it.
    ds.Next(); // posts
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
    ds.First();
    EXPECT_EQ(valid->AsInteger(), 0x0B);
    ds.Append();
    // Cancel after Append removes the unposted record, so the count stays 2.
    ds.Cancel(); // a cancelled new row leaves nothing behind
    EXPECT_EQ(ds.RecordCount(), 2);
}

// Moving off a new record keeps it only when it holds a value it did not
// start with: OnNewRecord's defaults and a value typed and cleared again do
// not count.  An explicit Post always stores it.
TEST_F(MemTable, LeavingANewRecordKeepsItOnlyWithATypedValue) {
    Add(1, QStringLiteral("a"));
    struct Case {
        const char* name;
        std::function<void()> type;
        bool kept;
    };
    // The cases run in order on the same table, and kept records stay. By the end of the loop the
    // table holds 3 rows: the first one plus those from "one value" and "a blank name". A single
    // space is kept because only empty text counts as no value.
    const Case cases[] = {
        {"untouched", [] {}, false},
        {"typed and cleared",
         [&] {
             name->SetAsString(QStringLiteral("x"));
             name->Clear();
         },
         false},
        {"default set again", [&] { valid->SetAsInteger(0); }, false},
        {"one value", [&] { price->SetAsFloat(2.5); }, true},
        {"a blank name", [&] { name->SetAsString(QStringLiteral(" ")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = ds.RecordCount();
        ds.Append();
        c.type();
        // Modified reflects whether the record differs from how it started. Typing and clearing
        // returns to the start, and setting VALID to 0 again changes nothing.
        EXPECT_EQ(ds.Modified(), c.kept);
        ds.First(); // leaves the new record
        EXPECT_EQ(ds.State(), TDataSetState::Browse);
        EXPECT_EQ(ds.RecordCount(), before + (c.kept ? 1 : 0));
        EXPECT_EQ(ds.RecNo(), 1);
    }
    ds.Append();
    // An explicit Post stores even an untouched new record, giving 4 rows.
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 4) << "a posted blank record is stored";
    ds.Edit();
    // Edit starts with Modified false until a field value changes.
    EXPECT_FALSE(ds.Modified());
    code->SetAsInteger(5);
    EXPECT_TRUE(ds.Modified());
    ds.Next(); // an edit is posted
    ds.Last();
    EXPECT_EQ(code->AsInteger(), 5);
}

TEST_F(MemTable, WritesOutsideEditModeAndUnknownFieldsAreRefused) {
    Add(1, QStringLiteral("a"));
    // Writing a field in Browse state throws.
    EXPECT_THROW(code->SetAsInteger(2), EDatabaseError);
    try {
        ds.FieldByName(QStringLiteral("QTY"));
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        // The message names the data set, then the missing field.
        EXPECT_EQ(e.Message, QStringLiteral("dsMemTable: Field 'QTY' not found"));
    }
    // Field lookup ignores case.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("intcode")), code);
    ds.Close();
    // After Close, Append throws and RecordCount reads 0.
    EXPECT_THROW(ds.Append(), EDatabaseError);
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST_F(MemTable, TextValuesAreAnsiClippedAndEmptyIsNoValue) {
    ds.Append();
    // Empty text stores no value, so the field reads as null.
    name->SetAsString(QString());
    EXPECT_TRUE(name->IsNull());
    name->SetAsString(QStringLiteral("Хлеб белый нарезной в упаковке 500 г"));
    // NAME was declared with size 31, so the text is cut to 31 code-page bytes, which ends on the
    // space after "упаковке". SetValue below goes through the same clipping and substitution.
    EXPECT_EQ(name->AsString(), QStringLiteral("Хлеб белый нарезной в упаковке "));
    name->SetValue(QStringLiteral("茶 tea"));
    EXPECT_EQ(name->AsString(), QStringLiteral("? tea"));
    ds.Post();
}

TEST_F(MemTable, CurrencyFieldKeepsTheDoubleAndReadsRounded) {
    ds.Append();
    price->SetValue(12.34567);
    // The currency field returns the double it was given. AsCurrency rounds it to four decimals:
    // 123456.7 units becomes 123457.
    EXPECT_DOUBLE_EQ(price->AsFloat(), 12.34567);
    EXPECT_EQ(price->AsCurrency().Units(), 123457);
    price->SetAsCurrency(Currency::FromUnits(9999999900));
    EXPECT_EQ(price->AsCurrency().Units(), 9999999900);
    // Text given to SetValue is parsed with the locale separator. Text an integer field cannot
    // parse throws EConvertError.
    price->SetValue(QStringLiteral("0,5")); // text in the locale's format
    EXPECT_EQ(price->AsCurrency().Units(), 5000);
    EXPECT_THROW(code->SetValue(QStringLiteral("x")), EConvertError);
    ds.Post();
}

TEST_F(MemTable, EntryFilterStoresOrRefusesAndTheFieldKeepsItsValue) {
    // StrToIntDef turns empty or unreadable text into 0, so the filter refuses those as well as
    // anything over 99999. A refused SetText leaves the last accepted value in place.
    code->OnSetText = [](TField& f, const QString& text) {
        const int v = StrToIntDef(text, 0);
        if (v == 0 || v > 99999)
            throw Exception(QStringLiteral("Некорректное значение поля <Вн.код>"));
        f.SetAsInteger(v);
    };
    Add(7, QStringLiteral("a"));
    ds.Edit();
    code->SetText(QStringLiteral("99999"));
    EXPECT_EQ(code->AsInteger(), 99999);
    EXPECT_THROW(code->SetText(QStringLiteral("100000")), Exception);
    EXPECT_THROW(code->SetText(QString()), Exception);
    EXPECT_EQ(code->AsInteger(), 99999);
    ds.Post();
}

TEST(DataSetFields, DefaultFieldsLiveWhileOpenAndCalcFieldsRunOnPost) {
    TJvMemoryData ds;
    // Fields made from FieldDefs exist only while the table is open, and closing drops them, so
    // the count goes back to 0.
    ds.FieldDefs().Add(QStringLiteral("TYPE_ID"), TFieldType::Integer);
    ds.Open();
    ASSERT_EQ(ds.Fields().Count(), 1);
    ds.Close();
    EXPECT_EQ(ds.Fields().Count(), 0);

    TJvMemoryData oper;
    TField* type = oper.AddField(QStringLiteral("TYPE_ID"), TFieldType::Integer);
    TField* typeName =
        oper.AddField(QStringLiteral("TYPE_NAME"), TFieldType::String, 20, TFieldKind::Calculated);
    // The calculated field is refilled by OnCalcFields for each record the cursor visits.
    // AppendRecord takes values in field order, so {3} fills TYPE_ID.
    oper.OnCalcFields = [&](TDataSet&) {
        typeName->SetAsString(type->AsInteger() == 3 ? QStringLiteral("Продажа")
                                                     : QStringLiteral("?"));
    };
    oper.Open();
    oper.AppendRecord({3});
    oper.AppendRecord({9});
    oper.First();
    EXPECT_EQ(typeName->AsString(), QStringLiteral("Продажа"));
    oper.Next();
    EXPECT_EQ(typeName->AsString(), QStringLiteral("?"));
}

class ModelTest : public MemTable {
protected:
    void SetUp() override {
        MemTable::SetUp();
        // The model is created after the fixture opens the table, so it starts with the four
        // fields in place.
        model = std::make_unique<TDataSetModel>(&ds);
    }
    std::unique_ptr<TDataSetModel> model;
};

TEST_F(ModelTest, ColumnsAreTheVisibleFieldsWithNamesAndLabels) {
    name->SetDisplayLabel(QStringLiteral("Наименование"));
    // Only visible fields become columns: 3 of the 4, since VALID is hidden. DisplayRole gives the
    // label, and UserRole gives the field name.
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Наименование"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::UserRole).toString(),
              QStringLiteral("NAME"));
    EXPECT_EQ(model->columnOf(QStringLiteral("VALID")), -1);
    // Including hidden fields adds VALID as column 3, and FieldVisibleRole still reports it as
    // hidden.
    model->setIncludeHiddenFields(true);
    EXPECT_EQ(model->columnOf(QStringLiteral("VALID")), 3);
    EXPECT_FALSE(model->headerData(3, Qt::Horizontal, TDataSetModel::FieldVisibleRole).toBool());
}

TEST_F(ModelTest, PostedRowsAppearAndDisabledControlsBatchTheNews) {
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    Add(1, QStringLiteral("a"));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QStringLiteral("a"));
    // A null field gives an invalid ValueRole. EditRole returns the typed integer rather than
    // text.
    EXPECT_FALSE(model->data(model->index(0, 2), TDataSetModel::ValueRole).isValid());
    EXPECT_EQ(model->data(model->index(0, 0), Qt::EditRole),
              QVariant(1)); // typed, sorts as a number

    // While controls are disabled, posts are not announced and rowCount stays 1. Enabling sends
    // one modelReset for the 50 rows instead of 50 insertions.
    ds.DisableControls();
    for (int i = 0; i < 50; ++i)
        Add(i, QStringLiteral("x"));
    EXPECT_EQ(model->rowCount(), 1); // nothing announced yet
    ds.EnableControls();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->rowCount(), 51);

    // Values alone changed while disabled: views keep their rows and selection.
    changed.clear();
    ds.DisableControls();
    // Each Next posts the edit, so all rows change only VALID. Since the row set is unchanged,
    // enabling sends one dataChanged and no further reset.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.Edit();
        valid->SetAsInteger(1);
    }
    ds.EnableControls();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(changed.count(), 1);

    ds.EmptyTable();
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(ModelTest, SetDataGoesThroughTheEntryFilter) {
    QString seen;
    // The filter refuses "-1" because its value equals the Currency(-1) used as the parse-failure
    // default.
    price->OnSetText = [&](TField& f, const QString& text) {
        seen = text;
        const Currency c = StrToCurrDef(text, Currency(-1));
        if (c == Currency(-1))
            throw Exception(QStringLiteral("Некорректное значение поля <Цена>"));
        f.SetAsCurrency(c);
    };
    Add(1, QStringLiteral("a"));
    const QModelIndex cell = model->index(0, model->columnOf(QStringLiteral("PRICE")));
    EXPECT_TRUE(model->setData(cell, QStringLiteral("12,5")));
    EXPECT_DOUBLE_EQ(model->data(cell, TDataSetModel::ValueRole).toDouble(), 12.5);
    // A double from an editor is turned into locale text, "2,25", before it reaches the filter.
    EXPECT_TRUE(model->setData(cell, 2.25)); // a typed editor value
    EXPECT_EQ(seen, QStringLiteral("2,25"));

    // With no error handler, the filter's exception propagates out of setData, and the data set is
    // back in Browse afterwards.
    EXPECT_THROW(model->setData(cell, QStringLiteral("abc")), Exception);
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
    QString shown;
    model->setErrorHandler([&](const Exception& e) { shown = e.Message; });
    // With a handler set, setData returns false, passes the exception to the handler, and the cell
    // keeps 2.25.
    EXPECT_FALSE(model->setData(cell, QStringLiteral("-1")));
    EXPECT_EQ(shown, QStringLiteral("Некорректное значение поля <Цена>"));
    EXPECT_DOUBLE_EQ(model->data(cell, TDataSetModel::ValueRole).toDouble(), 2.25);
}

// An inserted row is the data set's new record: shown before it is stored,
// kept once it holds a typed value, dropped when left untouched or removed.
TEST_F(ModelTest, InsertAndRemoveRowsEditTheDataSet) {
    Add(1, QStringLiteral("a"));
    Add(2, QStringLiteral("b"));
    const int codes = model->columnOf(QStringLiteral("INTCODE"));
    auto codeAt = [&](int row) { return model->index(row, codes).data(TDataSetModel::ValueRole); };
    auto isNew = [&](int row) {
        return model->headerData(row, Qt::Vertical, TDataSetModel::NewRowRole).toBool();
    };

    // The model shows the new row (3 rows) while the data set still stores 2. The vertical
    // header's NewRowRole marks it.
    ASSERT_TRUE(model->insertRows(2, 1));
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_TRUE(isNew(2));
    EXPECT_FALSE(isNew(1));
    EXPECT_EQ(valid->Value(), QVariant(0)); // OnNewRecord ran

    // Another row changes: the untouched new row goes first, the value lands
    // on the row it was typed into.
    ASSERT_TRUE(model->insertRows(1, 1));
    EXPECT_EQ(model->newRow(), 1);
    EXPECT_TRUE(model->setData(model->index(2, codes), QStringLiteral("20")));
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(Codes(), (QList<int>{1, 20}));

    // A new row with a typed value is kept when left, before the row shown at 0.
    ASSERT_TRUE(model->insertRows(0, 1));
    EXPECT_TRUE(model->setData(model->index(0, codes), QStringLiteral("7")));
    EXPECT_EQ(ds.RecordCount(), 2) << "not stored while it is the new row";
    EXPECT_EQ(codeAt(0), QVariant(7));
    // The new row holds 7, so leaving it stores it ahead of the row that was at 0.
    model->leaveNewRow();
    EXPECT_EQ(Codes(), (QList<int>{7, 1, 20}));

    // Escape keeps a new row with a typed value and drops an untouched one;
    // removing a new row drops it, typed values and all.
    ASSERT_TRUE(model->insertRows(3, 1));
    EXPECT_TRUE(model->setData(model->index(3, codes), QStringLiteral("9")));
    // cancelNewRow returns false and keeps a new row that holds a typed value. removeRows drops it
    // regardless, and an untouched row is dropped by either call.
    EXPECT_FALSE(model->cancelNewRow());
    EXPECT_EQ(model->newRow(), 3);
    EXPECT_EQ(codeAt(3), QVariant(9));
    EXPECT_TRUE(model->removeRows(3, 1));
    EXPECT_EQ(model->rowCount(), 3);
    ASSERT_TRUE(model->insertRows(1, 1));
    EXPECT_TRUE(model->cancelNewRow());
    EXPECT_EQ(model->newRow(), -1);
    ASSERT_TRUE(model->insertRows(1, 1));
    EXPECT_TRUE(model->removeRows(1, 1));
    EXPECT_EQ(model->newRow(), -1);
    EXPECT_EQ(Codes(), (QList<int>{7, 1, 20}));

    // Removing stored rows below a new row leaves the new row first.
    ASSERT_TRUE(model->insertRows(0, 1));
    // With the new row at 0, view rows 2 and 3 are stored rows 1 and 20.
    EXPECT_TRUE(model->removeRows(2, 2));
    EXPECT_EQ(Codes(), (QList<int>{7}));
    // Asking for two rows at once is refused.
    EXPECT_FALSE(model->insertRows(0, 2)) << "one new record at a time";
}

// Storing a row tells views of the cells whose values changed, and of
// nothing when none did: a view redraws no more than what changed.
TEST(ModelLife, StoringARowTellsTheChangedCellsOnly) {
    TJvMemoryData ds;
    ds.AddField(QStringLiteral("A"), TFieldType::Integer);
    ds.AddField(QStringLiteral("B"), TFieldType::Integer);
    ds.AddField(QStringLiteral("C"), TFieldType::Integer);
    ds.Open();
    ds.AppendRecord({1, 2, 3});
    TDataSetModel model(&ds);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ds.Edit();
    // Posting an unchanged value sends no dataChanged. Changing columns 0 and 2 sends one
    // single-cell signal for each, not a span that covers column 1.
    ds.Fields()[0]->SetAsInteger(1);
    ds.Post();
    EXPECT_EQ(changed.count(), 0);
    ds.Edit();
    ds.Fields()[0]->SetAsInteger(7);
    ds.Fields()[2]->SetAsInteger(9);
    ds.Post();
    ASSERT_EQ(changed.count(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto tl = changed.at(i).at(0).value<QModelIndex>();
        const auto br = changed.at(i).at(1).value<QModelIndex>();
        EXPECT_EQ(tl, br);
        EXPECT_EQ(tl.column(), i == 0 ? 0 : 2);
    }
}

// A model made while a record is being inserted shows it as its new row.
TEST(ModelLife, TakesAnInsertUnderWay) {
    TJvMemoryData ds;
    ds.AddField(QStringLiteral("A"), TFieldType::Integer);
    ds.Open();
    ds.AppendRecord({1});
    ds.AppendRecord({2});
    ds.First();
    ds.Insert();
    // A model built during an Insert shows the pending record as its new row 0. Leaving that row
    // stores it, because it holds 9.
    ds.Fields()[0]->SetAsInteger(9);
    TDataSetModel model(&ds);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.newRow(), 0);
    EXPECT_EQ(model.index(0, 0).data(TDataSetModel::ValueRole), QVariant(9));
    EXPECT_EQ(model.index(1, 0).data(TDataSetModel::ValueRole), QVariant(1));
    model.leaveNewRow();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.newRow(), -1);
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST(ModelLife, SurvivesItsDataSet) {
    auto ds = std::make_unique<TJvMemoryData>();
    ds->AddField(QStringLiteral("A"), TFieldType::Integer);
    ds->Open();
    TDataSetModel model(ds.get());
    // Destroying the data set leaves the model empty rather than pointing at freed rows.
    ds.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

} // namespace
