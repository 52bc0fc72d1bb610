#pragma once
// The goods CSV file as the main window uses it: the settings of its CSV data
// set, writing the rows a view shows, and replacing the goods table with a
// file's rows.  Kept apart from the window so the steps run without dialogs.

#include "DataSet.h"
#include "JvCsvData.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// The five goods fields, in file order.
inline constexpr const char* kGoodsCsvFieldDef = "INTCODE:%,NAME:$31,BARCODE:$13,DEPT:%,PRICE:&";

// Settings of the main window's CSV data set: the goods fields, ";" between
// fields, "." as decimal point, no file read on open and none written on close.
void SetupGoodsCsv(TJvCsvDataSet& csv);

// The main window's CSV data set, set up as above from the start.
class TGoodsCsvFile : public TJvCsvDataSet {
public:
    TGoodsCsvFile() {
        SetName(QStringLiteral("dsCsvFile"));
        SetupGoodsCsv(*this);
    }
};

// Filter and default extension of the open and save dialogs.
inline const QString kGoodsCsvFilter =
    QStringLiteral("Файлы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*");
inline const QString kGoodsCsvExt = QStringLiteral("csv");

// One goods row into the CSV data set.  valueOf gives, for a field name, the
// value of the view's column bound to that field (an invalid QVariant for no
// value), or nullopt when the view has no such column: that field is cleared.
using TCsvValueSource = std::function<std::optional<QVariant>(const QString& fieldName)>;
void AppendCsvRow(TJvCsvDataSet& csv, const TCsvValueSource& valueOf);

// Opens the CSV data set afresh (one still open from a failed command is
// closed first, which drops its rows), lets writeRows append the rows, writes
// the file and closes the data set.  A failure leaves the data set open with
// this attempt's rows, and the old file as it was.
void SaveGoodsCsv(TJvCsvDataSet& csv, const QString& path, const std::function<void()>& writeRows);

// Replaces the goods table's rows with the CSV data set's rows, field by field
// of the same name, without the entry filters; views are not redrawn meanwhile.
void FillGoodsFromCsv(TJvCsvDataSet& csv, TJvMemoryData& goods);

// Reads the file into the CSV data set and, only when that succeeded, replaces
// the goods table.  False (nothing changed) when no file is at the path; the
// CSV data set's errors go on to the caller with the goods table untouched.
bool LoadGoodsCsv(TJvCsvDataSet& csv, TJvMemoryData& goods, const QString& path);
