/*
 * Moves goods rows between a view, a TJvCsvDataSet and a file. SaveGoodsCsv and LoadGoodsCsv each
 * open the data set and empty it before use, so rows of an earlier command never mix in, and close
 * it only after every step succeeded.
 */
#include "uGoodsCsv.h"

#include <QFileInfo>
#include <vector>

void SetupGoodsCsv(TJvCsvDataSet& csv) {
    csv.SetCsvFieldDef(QString::fromLatin1(kGoodsCsvFieldDef));
    csv.SetSeparator(';');
    csv.SetDecimalSeparator(QLatin1Char('.'));
    csv.SetLoadsFromFile(false);
    csv.SetSavesChanges(false);
}

void AppendCsvRow(TJvCsvDataSet& csv, const TCsvValueSource& valueOf) {
    // Append starts the row; on any failure Cancel drops it before the exception goes on.
    csv.Append();
    try {
        for (int i = 0; i < csv.Fields().Count(); ++i) {
            TField* field = csv.Fields()[i];
            const std::optional<QVariant> value = valueOf(field->FieldName());
            if (value)
                field->SetValue(*value);
            else
                field->Clear();
        }
        csv.Post();
    } catch (...) {
        csv.Cancel();
        throw;
    }
}

void SaveGoodsCsv(TJvCsvDataSet& csv, const QString& path, const std::function<void()>& writeRows) {
    // Still open from a command that failed: its rows go, and so do column
    // numbers a file's header may have set, which would put this save's values
    // under the wrong names.
    csv.Close();
    csv.Open();
    csv.EmptyTable();
    writeRows();
    csv.SaveToFile(path);
    csv.Close();
}

void FillGoodsFromCsv(TJvCsvDataSet& csv, TJvMemoryData& goods) {
    goods.DisableControls();
    try {
        goods.EmptyTable();
        std::vector<std::pair<TField*, TField*>> pairs;
        for (int i = 0; i < csv.Fields().Count(); ++i) {
            TField* from = csv.Fields()[i];
            // Target fields are looked up once by name, before the row loop.
            pairs.emplace_back(from, goods.FieldByName(from->FieldName()));
        }
        for (csv.First(); !csv.Eof(); csv.Next()) {
            goods.Append();
            for (const auto& [from, to] : pairs)
                to->SetValue(from->Value());
            goods.Post();
        }
    } catch (...) {
        // Controls are enabled again on both paths, so views are not left frozen.
        goods.EnableControls();
        throw;
    }
    goods.EnableControls();
}

bool LoadGoodsCsv(TJvCsvDataSet& csv, TJvMemoryData& goods, const QString& path) {
    // A path that is not a file returns before the data set is opened.
    if (!QFileInfo(path).isFile())
        return false;
    csv.Open();
    csv.EmptyTable();
    csv.LoadFromFile(path);
    FillGoodsFromCsv(csv, goods);
    csv.Close();
    return true;
}
