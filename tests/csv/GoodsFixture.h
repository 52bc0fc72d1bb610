/*
 * GoodsRow holds one row's five visible values, with equality and printing that gtest can use.
 * GoodsCsvTest builds and opens the table fields, then configures the CSV set with SetupGoodsCsv.
 * It also offers helpers to write input files, save records, load files and read the table back.
 * Loading goes from file bytes through WriteBytes and LoadGoodsCsv to Table. Saving hands
 * SaveGoodsCsv a callback that appends one CSV row per chosen record, taking each value by field
 * name.
 */
#pragma once
// A goods table shaped like the main window's, a CSV data set set up as the
// window sets it up, and a scratch folder for files.

#include "CodePage1251.h"
#include "uGoodsCsv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

// kNull, an invalid QVariant, marks a cell with no value.
struct GoodsRow {
    QVariant code, name, barcode, dept, price;
    bool operator==(const GoodsRow&) const = default;
};

// Lets gtest print rows in failure messages, showing invalid values as <null> so they stand apart
// from empty text.
inline std::ostream& operator<<(std::ostream& os, const GoodsRow& r) {
    auto s = [](const QVariant& v) {
        return v.isValid() ? v.toString().toStdString() : std::string("<null>");
    };
    return os << "{" << s(r.code) << "|" << s(r.name) << "|" << s(r.barcode) << "|" << s(r.dept)
              << "|" << s(r.price) << "}";
}

class GoodsCsvTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT in SetUp stops the test before any field is added when the scratch folder could
        // not be made.
        ASSERT_TRUE(dir.isValid());
        code = goods.AddField(QStringLiteral("INTCODE"), TFieldType::Integer);
        name = goods.AddField(QStringLiteral("NAME"), TFieldType::String, 31);
        barcode = goods.AddField(QStringLiteral("BARCODE"), TFieldType::String, 13);
        dept = goods.AddField(QStringLiteral("DEPT"), TFieldType::Integer);
        price = goods.AddField(QStringLiteral("PRICE"), TFieldType::Currency);
        // VALID is hidden and is not part of GoodsRow; the OnNewRecord handler gives each new
        // record 0 in it.
        valid = goods.AddField(QStringLiteral("VALID"), TFieldType::Integer);
        valid->SetVisible(false);
        goods.OnNewRecord = [this](TDataSet&) { valid->SetAsInteger(0); };
        goods.Open();
        // csv is configured once per test, and every Load and Save reuses it.
        SetupGoodsCsv(csv);
    }

    QString PathOf(const QString& fileName) const { return dir.filePath(fileName); }

    // Appends one record, sets the five visible fields from r and posts it; VALID comes from the
    // OnNewRecord handler.
    void AddGoods(const GoodsRow& r) {
        goods.Append();
        code->SetValue(r.code);
        name->SetValue(r.name);
        barcode->SetValue(r.barcode);
        dept->SetValue(r.dept);
        price->SetValue(r.price);
        goods.Post();
    }

    // Saves the given goods records, in the given order, as the window's
    // save does with the rows its view shows.
    void Save(const QString& path, const std::vector<int>& records) {
        // Values are read by record index with ValueAt, not by stepping the table's cursor.
        SaveGoodsCsv(csv, path, [&] {
            for (int rec : records)
                AppendCsvRow(csv, [&](const QString& field) -> std::optional<QVariant> {
                    return goods.FieldByName(field)->ValueAt(rec);
                });
        });
    }
    // Saving the first record to the path fails with the file error that names it.
    void ExpectCreateFileError(const QString& path) {
        // Only EFCreateError is caught; any other exception leaves the helper and fails the test.
        try {
            Save(path, {0});
            ADD_FAILURE() << "no error";
        } catch (const EFCreateError& e) {
            EXPECT_TRUE(
                e.Message.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)))
                << e.Message.toStdString();
        }
    }
    // Saves every record in table order to out.csv and returns the bytes written.
    QByteArray SaveAll() {
        std::vector<int> all;
        for (int i = 0; i < goods.RecordCount(); ++i)
            all.push_back(i);
        const QString path = PathOf(QStringLiteral("out.csv"));
        Save(path, all);
        return ReadBytes(path);
    }

    static QByteArray ReadBytes(const QString& path) {
        QFile f(path);
        // EXPECT rather than ASSERT because the function returns a value; a failed open yields
        // empty bytes.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    // Overwrites any earlier file of the same name, so repeated Loads in one test reuse in.csv.
    QString WriteBytes(const QByteArray& bytes,
                       const QString& fileName = QStringLiteral("in.csv")) {
        const QString path = PathOf(fileName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    std::vector<GoodsRow> Table() {
        std::vector<GoodsRow> rows;
        // Walks from First to Eof, so it leaves the cursor past the last record.
        for (goods.First(); !goods.Eof(); goods.Next())
            rows.push_back(
                {code->Value(), name->Value(), barcode->Value(), dept->Value(), price->Value()});
        return rows;
    }
    // Loads file bytes into the goods table and gives its rows.
    std::vector<GoodsRow> Load(const QByteArray& bytes) {
        // The load must report success; a thrown error passes on to the caller, which LoadError
        // relies on.
        EXPECT_TRUE(LoadGoodsCsv(csv, goods, WriteBytes(bytes)));
        return Table();
    }

    QTemporaryDir dir;
    TJvMemoryData goods;
    TJvCsvDataSet csv;
    TField* code = nullptr;
    TField* name = nullptr;
    TField* barcode = nullptr;
    TField* dept = nullptr;
    TField* price = nullptr;
    TField* valid = nullptr;
};

// The header in the table's field order with a CRLF end, put in front of most test files.
inline const QByteArray kHeader = "INTCODE;NAME;BARCODE;DEPT;PRICE\r\n";
// Invalid QVariant used for cells expected to hold no value.
inline const QVariant kNull;
