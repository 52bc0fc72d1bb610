// The main window's goods CSV commands: "Открыть", "Сохранить" and
// "Сохранить как...".
#include "Currency.h"
#include "DataSet.h"
#include "fMain.h"
#include "uGoodsCsv.h"

void TFmMain::cmOpenFileClick() {
    if (uiOpenDlg->Execute(this))
        LoadCsv(uiOpenDlg->FileName);
}

void TFmMain::cmSaveFileClick() {
    if (FilePath.isEmpty())
        SaveCsvAs();
    else
        SaveCsv(FilePath);
}

void TFmMain::cmSaveFileAsClick() {
    SaveCsvAs();
}

void TFmMain::SaveCsvAs() {
    if (uiSaveDlg->Execute(this))
        SaveCsv(uiSaveDlg->FileName);
}

void TFmMain::SaveCsv(const QString& path) {
    // The rows the view shows, in its order: sorting applies, filtered rows
    // are left out, grouped rows are written once each.
    SaveGoodsCsv(*dsCsvFile, path, [this] {
        const QList<int> rows = uiView->visibleSourceRows();
        for (int i = 0; i < rows.size(); ++i)
            WriteCsvRow(i, rows.at(i));
    });
    FilePath = path;
    UpdateCaption();
}

void TFmMain::WriteCsvRow(int rowIndex, int recordIndex) {
    Q_UNUSED(rowIndex);
    AppendCsvRow(*dsCsvFile, [&](const QString& fieldName) -> std::optional<QVariant> {
        TField* field = dsMemTable->FindField(fieldName);
        if (!field || !uiView->columnByFieldName(fieldName))
            return std::nullopt;
        const QVariant value = field->ValueAt(recordIndex);
        // The grid reads a price as a currency value: the stored number (a
        // CSV load keeps all its digits) rounded to 1/10000.  A number beyond
        // the currency range is written as stored rather than lost.
        Currency price;
        if (field->DataType() == TFieldType::Currency && value.isValid() &&
            Currency::TryFromDouble(value.toDouble(), price))
            return QVariant(price.ToDouble());
        return value;
    });
}

void TFmMain::LoadCsv(const QString& path) {
    if (!LoadGoodsCsv(*dsCsvFile, *dsMemTable, path))
        return;
    FilePath = path;
    UpdateCaption();
}

void TFmMain::FillTableFromCsv() {
    FillGoodsFromCsv(*dsCsvFile, *dsMemTable);
}
