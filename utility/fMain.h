// The main window: the goods table in the grid, the info panel that reports
// the goods transfer, the status bar and the main menu that opens every other
// window.
#pragma once

#include "FileDialog.h"
#include "cxGrid.h"
#include "uGoodsCsv.h"

#include <ztutils.h>

#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>

class Exception;
class QAction;
class QCloseEvent;
class QKeyEvent;
class QModelIndex;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class TDataSetModel;
class TDataSet;
class TField;
class TJvMemoryData;

// The program's name; the caption starts with it.
extern const QString ProgramTitle;

class TFmMain : public QMainWindow {
    Q_OBJECT
public:
    // Runs FormCreate.
    explicit TFmMain(QWidget* parent = nullptr);
    // Runs FormDestroy.
    ~TFmMain() override;

    // Components, top to bottom.
    QLabel* uiInfoPanel;
    TcxGrid* uiGrid;
    TcxGridTableView* uiView;
    QStatusBar* uiStatusBar;
    QLabel* uiStatusPanel; // the status bar's one panel

    QMenuBar* uiMainMenu;
    QMenu* N1;
    QAction* cmOpenFile;
    QAction* cmSaveFile;
    QAction* cmSaveFileAs;
    QAction* N2;
    QAction* cmExit;
    QMenu* N3;
    QAction* cmDownload;
    QAction* cmUpload;
    QMenu* N5;
    QAction* cmUsers;
    QAction* cmDepts;
    QAction* cmTaxes;
    QAction* cmTexts;
    QAction* cmLimits;
    QAction* cmNetwork;
    QAction* cmParams;
    QMenu* N6;
    QAction* cmShiftLog;

    // The grid's popup menu; its commands come with the goods table's checks.
    QMenu* uiTableMenu;

    // The goods table and its fields.
    TJvMemoryData* dsMemTable;
    TDataSetModel* dsDataSource;
    TField* dsMemTableINTCODE;
    TField* dsMemTableNAME;
    TField* dsMemTableBARCODE;
    TField* dsMemTableDEPT;
    TField* dsMemTablePRICE;
    TField* dsMemTableVALID;

    // Full path of the goods file last saved or opened; empty until then.
    QString FilePath;
    // The goods FIFO of the transfer (128000 bytes, 2000 records of 64); null
    // when it could not be made, and then the transfer commands must refuse.
    ByteFifo GoodsFifo = nullptr;
    // View positions of the columns of INTCODE, NAME, BARCODE, DEPT and PRICE,
    // -1 for a field without a column.
    int ColIntCode = -1;
    int ColName = -1;
    int ColBarcode = -1;
    int ColDept = -1;
    int ColPrice = -1;
    // Goods records put into the FIFO by the current upload.
    unsigned RecordCounter = 0;

    void FormCreate();
    void FormDestroy();
    // Caption: the program's name, then the goods file in square brackets.
    void UpdateCaption();
    // Puts the grid's texts into Russian.
    void LocalizeGrid();
    void FindColumns();

    // The goods CSV file: its data set, dialogs and steps.
    TJvCsvDataSet* dsCsvFile = &csvFile_;
    TFileDialog* uiSaveDlg = &saveDlg_;
    TFileDialog* uiOpenDlg = &openDlg_;
    void SaveCsvAs();
    void SaveCsv(const QString& path);
    void WriteCsvRow(int rowIndex, int recordIndex);
    void LoadCsv(const QString& path);
    void FillTableFromCsv();

    // Menu commands.
    void cmOpenFileClick();
    void cmSaveFileClick();
    void cmSaveFileAsClick();
    void cmExitClick();
    void cmDownloadClick();
    void cmUploadClick();
    void cmUsersClick();
    void cmDeptsClick();
    void cmTaxesClick();
    void cmTextsClick();
    void cmLimitsClick();
    void cmNetworkClick();
    void cmParamsClick();
    void cmShiftLogClick();
    // Opens the key macro window; no menu item runs it.
    void N6Click();

    // ---- Goods table (fMainGoods.cpp) and goods transfer (fMainTransfer.cpp) ----
    // Error bits of a goods row in VALID, one per visible column.
    enum : int {
        ErrIntCode = 0x01,
        ErrName = 0x02,
        ErrBarcode = 0x04,
        ErrDept = 0x08,
        ErrPrice = 0x10,
    };

    // Entry filters, new-row default, cell styles and the popup menu of the
    // goods table; runs once, after CreateGoodsTable.
    void SetupGoodsTable();
    // Computes VALID for every row; true when no row has an error.
    bool ValidateTable();
    // The GS1 check-digit test of a barcode of 8, 12 or 13 characters.
    static bool CheckBarcode(const QString& text);
    // False when row recIndex has the bit set in VALID; true without a VALID column.
    bool IsCellValid(int recIndex, int bit) const;

    void dsMemTableNewRecord(TDataSet& dataSet);
    void dsMemTableINTCODESetText(TField& sender, const QString& text);
    void dsMemTableDEPTSetText(TField& sender, const QString& text);
    void dsMemTablePRICESetText(TField& sender, const QString& text);
    const TcxStyle* uiViewINTCODEStylesGetContentStyle(int recIndex) const;
    const TcxStyle* uiViewNAMEStylesGetContentStyle(int recIndex) const;
    const TcxStyle* uiViewBARCODEStylesGetContentStyle(int recIndex) const;
    const TcxStyle* uiViewDEPTStylesGetContentStyle(int recIndex) const;
    const TcxStyle* uiViewPRICEStylesGetContentStyle(int recIndex) const;

    void pmAppendClick();
    void pmDeleteClick();
    void pmDeleteAllClick();
    void pmValidateClick();

    // Fills the goods FIFO from the view's rows; returns the bytes it holds.
    int PrepareUpload();
    // Replaces the goods table with the records in the goods FIFO.
    void LoadDownloaded();

    QAction* pmAppend = nullptr;
    QAction* pmDelete = nullptr;
    QAction* pmDeleteAll = nullptr;
    QAction* pmValidate = nullptr;
    TcxStyle uiStyleOk;
    TcxStyle uiStyleErr;

    // Stores the text of the grid's open cell editor through its field's entry
    // filter and closes the editor.  True when there was nothing to store or
    // the text was taken; false when it was refused: the refusal has then been
    // shown and the editor is open again on its cell with the operator's text.
    bool CommitCellEditor();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A typed text an entry filter refused inside the item view's own commit,
    // where no message box may run: it is shown once Qt is done.
    struct TRefusedEntry {
        int row = -1; // of the goods table
        int column = -1;
        QString text;
        QString message;
    };
    std::optional<TRefusedEntry> refused_;
    // Runs a menu command after storing the text of a cell still being
    // edited; a refused text stops the command.
    void RunCommand(void (TFmMain::*handler)());
    void EntryRefused(const Exception& error, const QModelIndex& cell, const QVariant& value);
    // Shows the refusal waiting, if any, and puts the operator's text back
    // into its cell's editor; false when none was waiting.
    bool ShowRefusedEntry();
    // Tab, Enter (and Shift+Tab): store the open editor, then the next (the
    // previous) cell of the row, past its end the first (last) cell of the
    // next (previous) row.
    void LeaveCell(bool backwards);
    void MoveToCell(bool backwards, bool toNextRow);
    bool GridKeyPress(QKeyEvent* key);
    int RowErrorBits() const;
    const TcxStyle* CellStyle(int recIndex, int bit) const;
    // View position of the hidden VALID column, -1 when the view has none.
    int colValid_ = -1;

public:
    // ---- end of goods table and goods transfer ----

private:
    TGoodsCsvFile csvFile_;
    TFileDialog saveDlg_{TFileDialog::Save, kGoodsCsvExt, kGoodsCsvFilter};
    TFileDialog openDlg_{TFileDialog::Open, kGoodsCsvExt, kGoodsCsvFilter};
    std::unique_ptr<TJvMemoryData> goodsTable_;
    void CreateGoodsTable();
    void CreateMainMenu();
    QMenu* AddMenu(const char* name, const QString& caption);
    QAction* AddCommand(QMenu* menu, const char* name, const QString& caption,
                        void (TFmMain::*handler)());
};

// The one main window, while it exists.
extern TFmMain* FmMain;
