/*
 * Builds the main window: an info label above the goods grid in a layout with no margins, a status
 * bar with one fixed-width panel, the menu bar, and the grid's popup menu. The constructor then
 * creates the in-memory goods table, binds it to the grid through a data-set model, wires the
 * table's checks, and runs FormCreate; the destructor runs FormDestroy. Every menu command is
 * added by AddCommand, so it runs guarded and, apart from "Выход", only after the text of an open
 * cell editor has been stored. Closing the window stores that text too, and stays open when the
 * text is refused.
 */
#include "fMain.h"

#include "DataSet.h"
#include "Dialogs.h"
#include "ExceptionBox.h"
#include "fParams.h"
#include "uParams.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <memory>

// UpdateCaption appends the goods file in square brackets after this text.
const QString ProgramTitle = QStringLiteral("Korvela Utility");

// The destructor clears this only while it still points at the window being destroyed, so a
// pointer to another window is left alone.
TFmMain* FmMain = nullptr;

namespace {

// Passed to zt_buf_open as the FIFO's size; the header gives it as 2000 records of 64 bytes, 2000
// × 64 = 128000.
constexpr int kGoodsFifoSize = 128000;

} // namespace

// The order matters: uiView must exist before CreateGoodsTable sets its model and column widths,
// SetupGoodsTable needs the fields, the model and uiTableMenu, and FormCreate comes last.
TFmMain::TFmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FmMain"));
    setWindowTitle(ProgramTitle);
    // Set on the window, so every child widget that has no font of its own inherits it.
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    uiInfoPanel = new QLabel(client);
    uiInfoPanel->setObjectName(QStringLiteral("uiInfoPanel"));
    uiInfoPanel->setFixedHeight(41);
    uiInfoPanel->setAlignment(Qt::AlignCenter);
    layout->addWidget(uiInfoPanel);

    // uiView is the grid's own table view; the model, columns, styles and keys are all reached
    // through it.
    uiGrid = new TcxGrid(client);
    uiGrid->setObjectName(QStringLiteral("uiGrid"));
    uiView = uiGrid->view();
    uiView->setObjectName(QStringLiteral("uiView"));
    // The grid has no label: its name says what it holds.
    uiView->itemView()->setAccessibleName(QStringLiteral("Товары"));
    // A value the data set refuses ends in the exception box, not in Qt's loop.
    uiView->setEditGuard([](const std::function<void()>& write) { GuardedCall(write); });
    // Stretch factor 1: the grid takes all the spare height while the info panel keeps its fixed
    // 41 pixels.
    layout->addWidget(uiGrid, 1);
    setCentralWidget(client);

    uiStatusBar = new QStatusBar(this);
    uiStatusBar->setObjectName(QStringLiteral("uiStatusBar"));
    uiStatusBar->setFixedHeight(19);
    uiStatusBar->setSizeGripEnabled(true);
    uiStatusPanel = new QLabel(uiStatusBar);
    uiStatusPanel->setFixedWidth(100);
    uiStatusBar->addWidget(uiStatusPanel);
    setStatusBar(uiStatusBar);

    // Created empty; SetupGoodsTable adds its commands and shows it on right-click in the cells.
    uiTableMenu = new QMenu(this);
    uiTableMenu->setObjectName(QStringLiteral("uiTableMenu"));

    CreateMainMenu();
    CreateGoodsTable();
    SetupGoodsTable();
    // The menu bar's height is added so the area under it starts out 434 pixels high whatever the
    // style makes the bar.
    resize(617, 434 + menuBar()->sizeHint().height());
    // Guarded so a failure in FormCreate is shown in the exception box instead of leaving the
    // constructor by an exception.
    GuardedCall([this] { FormCreate(); });
}

TFmMain::~TFmMain() {
    // Guarded because nothing may propagate out of a destructor.
    GuardedCall([this] { FormDestroy(); });
    if (FmMain == this)
        FmMain = nullptr;
}

// A null menu puts the command straight onto the menu bar; "Настройки" is added this way.
QAction* TFmMain::AddCommand(QMenu* menu, const char* name, const QString& caption,
                             void (TFmMain::*handler)()) {
    QAction* action = menu ? menu->addAction(caption) : uiMainMenu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    // "Выход" closes the window, which stores a cell being edited itself.
    connect(action, &QAction::triggered, this, Guarded([this, handler] {
                // "Выход" skips RunCommand: close() leads to closeEvent, which stores the open
                // editor itself and keeps the window open on a refusal.
                if (handler == &TFmMain::cmExitClick)
                    cmExitClick();
                else
                    RunCommand(handler);
            }));
    return action;
}

// The object name is the Latin-1 name passed in, so the menu can be found by that name.
QMenu* TFmMain::AddMenu(const char* name, const QString& caption) {
    QMenu* menu = uiMainMenu->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// Menus are added in bar order: "Файл", "ККМ", "Дополнительно", then the "Настройки" item, then
// "Журналы".
void TFmMain::CreateMainMenu() {
    uiMainMenu = menuBar();
    uiMainMenu->setObjectName(QStringLiteral("uiMainMenu"));

    N1 = AddMenu("N1", QStringLiteral("Файл"));
    cmOpenFile = AddCommand(N1, "cmOpenFile", QStringLiteral("Открыть"), &TFmMain::cmOpenFileClick);
    cmSaveFile =
        AddCommand(N1, "cmSaveFile", QStringLiteral("Сохранить"), &TFmMain::cmSaveFileClick);
    cmSaveFileAs = AddCommand(N1, "cmSaveFileAs", QStringLiteral("Сохранить как..."),
                              &TFmMain::cmSaveFileAsClick);
    // The separator is kept as the action N2, so it carries an object name like the other entries.
    N2 = N1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    cmExit = AddCommand(N1, "cmExit", QStringLiteral("Выход"), &TFmMain::cmExitClick);

    N3 = AddMenu("N3", QStringLiteral("ККМ"));
    cmDownload =
        AddCommand(N3, "cmDownload", QStringLiteral("Загрузить из ККМ"), &TFmMain::cmDownloadClick);
    cmUpload =
        AddCommand(N3, "cmUpload", QStringLiteral("Выгрузить в ККМ"), &TFmMain::cmUploadClick);

    N5 = AddMenu("N5", QStringLiteral("Дополнительно"));
    cmUsers = AddCommand(N5, "cmUsers", QStringLiteral("Кассиры"), &TFmMain::cmUsersClick);
    cmDepts = AddCommand(N5, "cmDepts", QStringLiteral("Отделы"), &TFmMain::cmDeptsClick);
    cmTaxes = AddCommand(N5, "cmTaxes", QStringLiteral("Налоги"), &TFmMain::cmTaxesClick);
    cmTexts = AddCommand(N5, "cmTexts", QStringLiteral("Тексты"), &TFmMain::cmTextsClick);
    cmLimits = AddCommand(N5, "cmLimits", QStringLiteral("Ограничения"), &TFmMain::cmLimitsClick);
    cmNetwork =
        AddCommand(N5, "cmNetwork", QStringLiteral("Локальная сеть"), &TFmMain::cmNetworkClick);

    // An item of the menu bar itself, not a menu.
    cmParams =
        AddCommand(nullptr, "cmParams", QStringLiteral("Настройки"), &TFmMain::cmParamsClick);

    N6 = AddMenu("N6", QStringLiteral("Журналы"));
    cmShiftLog = AddCommand(N6, "cmShiftLog", QStringLiteral("Смены"), &TFmMain::cmShiftLogClick);
}

// goodsTable_ owns the table; dsMemTable is only a plain alias used everywhere else. Each field is
// named "dsMemTable" plus its field name, e.g. "dsMemTableNAME".
void TFmMain::CreateGoodsTable() {
    goodsTable_ = std::make_unique<TJvMemoryData>();
    dsMemTable = goodsTable_.get();
    dsMemTable->SetName(QStringLiteral("dsMemTable"));
    const auto add = [this](const char* name, TFieldType type, int size, const QString& label) {
        TField* field = dsMemTable->AddField(QString::fromLatin1(name), type, size);
        field->SetName(QStringLiteral("dsMemTable") + QString::fromLatin1(name));
        field->SetDisplayLabel(label);
        return field;
    };
    dsMemTableINTCODE = add("INTCODE", TFieldType::Integer, 0, QStringLiteral("Вн. код"));
    // 31 characters, the same limit RowErrorBits applies to a trimmed name.
    dsMemTableNAME = add("NAME", TFieldType::String, 31, QStringLiteral("Наименование"));
    // 13 characters, the longest barcode CheckBarcode accepts.
    dsMemTableBARCODE = add("BARCODE", TFieldType::String, 13, QStringLiteral("Штрихкод"));
    dsMemTableDEPT = add("DEPT", TFieldType::Integer, 0, QStringLiteral("Отдел"));
    dsMemTablePRICE = add("PRICE", TFieldType::Currency, 0, QStringLiteral("Цена"));
    dsMemTablePRICE->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    // The row's error bits: kept with the row, never shown as a column.
    dsMemTableVALID = add("VALID", TFieldType::Integer, 0, QString());
    dsMemTableVALID->SetVisible(false);

    // Created as a Qt child of the window.
    dsDataSource = new TDataSetModel(dsMemTable, this);
    dsDataSource->setObjectName(QStringLiteral("dsDataSource"));
    // A text an entry filter refuses never unwinds through the item view's
    // frames, and is shown once the view is done with its editor.
    dsDataSource->setRefusalHandler(
        [this](const Exception& e, const QModelIndex& cell, const QVariant& value) {
            // EntryRefused only records the refusal and queues its display; nothing is shown while
            // the item view is still committing.
            EntryRefused(e, cell, value);
        });
    // The model must be set first: the columns looked up below come from its fields.
    uiView->setModel(dsDataSource);
    // The columns share the grid's width; the name gets the widest share.
    const std::pair<const char*, int> shares[] = {
        {"INTCODE", 70}, {"NAME", 230}, {"BARCODE", 115}, {"DEPT", 65}, {"PRICE", 95}};
    // A field with no column is skipped. The shares add up to 575, so with auto width NAME gets
    // 230/575, or 40 % of the grid.
    for (const auto& [field, share] : shares)
        if (TcxGridColumn* column = uiView->columnByFieldName(QString::fromLatin1(field)))
            column->setWidth(share);
    uiView->setColumnAutoWidth(true);
}

// The table has to be open before EmptyTable, so the grid starts with no rows. FindColumns runs
// after the model has built the columns. A FIFO that could not be made only produces a message;
// the window still works with files.
void TFmMain::FormCreate() {
    LoadParams();
    dsMemTable->Open();
    dsMemTable->EmptyTable();
    LocalizeGrid();
    // Stays null on failure; the transfer code has to check it.
    GoodsFifo = zt_buf_open(1, kGoodsFifoSize);
    FindColumns();
    if (!GoodsFifo)
        MessageDlg(QStringLiteral("Не удалось создать буфер товаров: загрузка и выгрузка товаров "
                                  "недоступны"),
                   TMsgDlgType::mtError, mbOK);
}

// GoodsFifo is set to null after closing so no later code can use the closed handle.
void TFmMain::FormDestroy() {
    dsMemTable->Close();
    zt_buf_close(GoodsFifo);
    GoodsFifo = nullptr;
}

void TFmMain::UpdateCaption() {
    setWindowTitle(ProgramTitle + QStringLiteral(" [") + FilePath + QStringLiteral("]"));
}

// Each entry pairs one of the grid's resource strings with its Russian text. The table is static,
// so it is built once, and each text is read as UTF-8, the encoding of these literals.
void TFmMain::LocalizeGrid() {
    struct Text {
        TcxResourceString* string;
        const char* text;
    };
    // In the order of the grid's table of texts.
    static const Text kTexts[] = {
        {&scxGridGroupByBoxCaption, "Перенесите заголовок колонки сюда для группировки по колонке"},
        {&scxGridNoDataInfoText, "Нет данных для показа"},
        {&scxGridFilterCustomizeButtonCaption, "Настройка..."},
        {&cxSFilterOperatorEqual, "равно"},
        {&cxSFilterOperatorNotEqual, "не равно"},
        {&cxSFilterOperatorLess, "меньше"},
        {&cxSFilterOperatorLessEqual, "меньше или равно"},
        {&cxSFilterOperatorGreater, "больше"},
        {&cxSFilterOperatorGreaterEqual, "больше или равно"},
        {&cxSFilterOperatorLike, "как"},
        {&cxSFilterOperatorNotLike, "не как"},
        {&cxSFilterOperatorBetween, "между"},
        {&cxSFilterOperatorNotBetween, "не между"},
        {&cxSFilterOperatorInList, "входит в"},
        {&cxSFilterOperatorNotInList, "не входит в"},
        {&cxSFilterOperatorYesterday, "вчера"},
        {&cxSFilterOperatorToday, "сегодня"},
        {&cxSFilterOperatorTomorrow, "завтра"},
        {&cxSFilterOperatorLastWeek, "на прошлой неделе"},
        {&cxSFilterOperatorLastMonth, "в прошлом месяце"},
        {&cxSFilterOperatorLastYear, "в прошлом году"},
        {&cxSFilterOperatorThisWeek, "на этой неделе"},
        {&cxSFilterOperatorThisMonth, "в этом месяце"},
        {&cxSFilterOperatorThisYear, "в этом году"},
        {&cxSFilterOperatorNextWeek, "на следующей неделе"},
        {&cxSFilterOperatorNextMonth, "в следующем месяце"},
        {&cxSFilterOperatorNextYear, "в следующем году"},
        {&cxSFilterAndCaption, "и"},
        {&cxSFilterOrCaption, "или"},
        {&cxSFilterNotCaption, "не"},
        {&cxSFilterBlankCaption, "пусто"},
        {&cxSFilterOperatorIsNull, "пусто"},
        {&cxSFilterOperatorIsNotNull, "не пусто"},
        {&cxSFilterOperatorBeginsWith, "начинается с"},
        {&cxSFilterOperatorDoesNotBeginWith, "не начинается с"},
        {&cxSFilterOperatorEndsWith, "заканчивается на"},
        {&cxSFilterOperatorDoesNotEndWith, "не заканчивается на"},
        {&cxSFilterOperatorContains, "содержит"},
        {&cxSFilterOperatorDoesNotContain, "не содержит"},
        {&cxSFilterBoxAllCaption, "(Все)"},
        {&cxSFilterBoxCustomCaption, "(Настройка...)"},
        {&cxSFilterBoxBlanksCaption, "(Пустые)"},
        {&cxSFilterBoxNonBlanksCaption, "(Непустые)"},
        {&cxSFilterBoolOperatorAnd, "И"},
        {&cxSFilterBoolOperatorOr, "ИЛИ"},
        {&cxSFilterBoolOperatorNotAnd, "НЕ И"},
        {&cxSFilterBoolOperatorNotOr, "НЕ ИЛИ"},
        {&cxSFilterRootButtonCaption, "Фильтр"},
        {&cxSFilterAddCondition, "Добавить &_условие"},
        {&cxSFilterAddGroup, "Добавить &группу"},
        {&cxSFilterRemoveRow, "&Удалить строку"},
        {&cxSFilterClearAll, "Очистить &все"},
        {&cxSFilterFooterAddCondition, "нажмиет кнопку чтобы добавить новое условие"},
        {&cxSFilterGroupCaption, "применяется к следующим условиям"},
        {&cxSFilterRootGroupCaption, "<корень>"},
        {&cxSFilterControlNullString, "<пусто>"},
        {&cxSFilterErrorBuilding, "Невозможно построить фильтр"},
        {&cxSFilterDialogCaption, "Настройка фильтра"},
        {&cxSFilterDialogInvalidValue, "Неверное значение"},
        {&cxSFilterDialogUse, "Используйте"},
        {&cxSFilterDialogSingleCharacter, "для обозначения одного символа"},
        {&cxSFilterDialogCharactersSeries, "для обозначения любой последовательности символов"},
        {&cxSFilterDialogOperationAnd, "И"},
        {&cxSFilterDialogOperationOr, "ИЛИ"},
        {&cxSFilterDialogRows, "Показать строки, где:"},
        {&cxSFilterControlDialogCaption, "Построитель фильтра"},
        {&cxSFilterControlDialogNewFile, "новый_фильтр.flt"},
        {&cxSFilterControlDialogOpenDialogCaption, "Открыть фильтр"},
        {&cxSFilterControlDialogSaveDialogCaption, "Сохранить фильтр в файл"},
        {&cxSFilterControlDialogActionSaveCaption, "&Сохранить как..."},
        {&cxSFilterControlDialogActionOpenCaption, "&Открыть..."},
        {&cxSFilterControlDialogActionApplyCaption, "&Применить"},
        {&cxSFilterControlDialogActionOkCaption, "ОК"},
        {&cxSFilterControlDialogActionCancelCaption, "Отмена"},
        {&cxSFilterControlDialogFileExt, "flt"},
        {&cxSFilterControlDialogFileFilter, "Фильтры (*.flt)|*.flt"},
        {&cxSGridAlignCenter, "По центру"},
        {&cxSGridAlignLeft, "По левому краю"},
        {&cxSGridAlignmentSubMenu, "Выравнивание"},
        {&cxSGridAlignRight, "По правому краю"},
        {&cxSGridAvgMenuItem, "Среднее"},
        {&cxSGridBestFit, "Подобрать ширину"},
        {&cxSGridBestFitAllColumns, "Подобрать ширину (все колонки)"},
        {&cxSGridCountMenuItem, "Количество строк"},
        {&cxSGridFieldChooser, "Выбор колонок"},
        {&cxSGridGroupByBox, "Панель группировки"},
        {&cxSGridGroupByThisField, "Группировать по этой колонке"},
        {&cxSGridMaxMenuItem, "Максимальная велична"},
        {&cxSGridMinMenuItem, "Минимальная величина"},
        {&cxSGridNone, "Не определять"},
        {&cxSGridRemoveColumn, "Удалить колонку"},
        {&cxSGridShowFooter, "Панель итогов"},
        {&cxSGridShowGroupFooter, "Итоги по группам"},
        {&cxSGridSortColumnAsc, "Сортировать по возрастанию"},
        {&cxSGridSortColumnDesc, "Сортировать по убыванию"},
        {&cxSGridSumMenuItem, "Сумма"},
    };
    for (const Text& t : kTexts)
        cxSetResourceString(t.string, QString::fromUtf8(t.text));
    // The header menu's "clear sorting" item and the names screen readers
    // give the filter panel's clear button and on/off box are outside the
    // grid's table of texts; without this they would be left in English.
    cxSetResourceString(&cxSGridClearSorting, QStringLiteral("Отменить сортировку"));
    cxSetResourceString(&cxSGridFilterClearButton, QStringLiteral("Очистить фильтр"));
    cxSetResourceString(&cxSGridFilterActiveCheckBox, QStringLiteral("Применять фильтр"));
}

// Stores the view positions that the style callback compares column numbers against. It must run
// after setModel, and -1 marks a field without a column, so no column number matches it.
void TFmMain::FindColumns() {
    const auto position = [this](const char* field) {
        TcxGridColumn* column = uiView->columnByFieldName(QString::fromLatin1(field));
        return column ? column->index() : -1;
    };
    ColIntCode = position("INTCODE");
    ColName = position("NAME");
    ColBarcode = position("BARCODE");
    ColDept = position("DEPT");
    ColPrice = position("PRICE");
}

// Only requests the close; closeEvent decides whether the window really closes.
void TFmMain::cmExitClick() {
    close();
}

void TFmMain::closeEvent(QCloseEvent* event) {
    // The text of a cell still being edited is stored first; a refused one
    // keeps the window open with the text in its cell for correction.
    bool committed = false;
    // committed starts out false, so a commit that throws, which GuardedCall reports, also keeps
    // the window open.
    GuardedCall([&] { committed = CommitCellEditor(); });
    if (!committed) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Shown modally; the unique_ptr deletes the dialog as soon as exec returns, instead of leaving it
// among the window's children.
void TFmMain::cmParamsClick() {
    const auto form = std::make_unique<TFmParams>(this);
    form->exec();
}
