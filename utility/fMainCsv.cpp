// The main window's goods CSV commands: "Открыть", "Сохранить" and
// "Сохранить как...".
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
        return field->ValueAt(recordIndex);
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
