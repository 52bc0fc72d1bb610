// The main window: the goods table in the grid, the info panel that reports
// the goods transfer, the status bar and the main menu that opens every other
// window.
#pragma once

#include "cxGrid.h"

#include <ztutils.h>

#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class TDataSetModel;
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

private:
    std::unique_ptr<TJvMemoryData> goodsTable_;
    void CreateGoodsTable();
    void CreateMainMenu();
    QMenu* AddMenu(const char* name, const QString& caption);
    QAction* AddCommand(QMenu* menu, const char* name, const QString& caption,
                        void (TFmMain::*handler)());
};

// The one main window, while it exists.
extern TFmMain* FmMain;
