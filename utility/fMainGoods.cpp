// The goods table of the main window: its fields, the entry filters that
// refuse bad typed values, the row check with its error bits and red cells,
// and the grid's popup menu.
#include "fMain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <functional>

#include "CodePage1251.h"
#include "Conversions.h"
#include "Currency.h"
#include "DataSet.h"
#include "Dialogs.h"
#include "Exception.h"
#include "ExceptionBox.h"
#include "cxGrid.h"
#include "uRegisterAction.h"

namespace {

constexpr int kMaxIntCode = 99999;
constexpr int kMaxDept = 16;
constexpr int kMaxNameLength = 31;
// 999999.99 in 1/10000 units: the highest price the register takes.
constexpr int64_t kMaxPriceUnits = 9999999900;

bool IntegerInRange(const TField* field, int high) {
    if (field->IsNull()) {
        return false;
    }
    const int value = field->AsInteger();
    return value > 0 && value <= high;
}

// Which way a key leaves a cell: 1 for Tab and Enter (the keypad's too), -1
// for Shift+Tab, 0 for any other key.
int LeaveDirection(const QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Tab:
        return mods == Qt::NoModifier ? 1 : mods == Qt::ShiftModifier ? -1 : 0;
    case Qt::Key_Backtab:
        return mods == Qt::ShiftModifier || mods == Qt::NoModifier ? -1 : 0;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return mods == Qt::NoModifier ? 1 : 0;
    default:
        return 0;
    }
}

bool IsNavigationKey(int key) {
    return cxIsRowMoveKey(key) || key == Qt::Key_Left || key == Qt::Key_Right;
}

// The goods grid's cells: the grid's own delegate draws them, makes their
// editors and writes the values; this one also takes the keys that leave an
// open editor.  Qt's delegate would commit those on a queued call and, for
// Tab, go down a row and edit there.
class TGoodsCellDelegate : public QStyledItemDelegate {
public:
    TGoodsCellDelegate(QAbstractItemDelegate* grid, std::function<void(bool backwards)> leave,
                       QObject* parent)
        : QStyledItemDelegate(parent), grid_(grid), leave_(std::move(leave)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        grid_->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return grid_->sizeHint(option, index);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        return grid_->createEditor(parent, option, index);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        grid_->setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        grid_->setModelData(editor, model, index);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        grid_->updateEditorGeometry(editor, option, index);
    }

protected:
    bool eventFilter(QObject* editor, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int direction = LeaveDirection(static_cast<QKeyEvent*>(event));
            if (direction != 0) {
                leave_(direction < 0);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    QAbstractItemDelegate* grid_;
    std::function<void(bool)> leave_;
};

} // namespace

void TFmMain::SetupGoodsTable() {
    dsMemTable->OnNewRecord = [this](TDataSet& dataSet) { dsMemTableNewRecord(dataSet); };
    dsMemTableINTCODE->OnSetText = [this](TField& f, const QString& t) {
        dsMemTableINTCODESetText(f, t);
    };
    dsMemTableDEPT->OnSetText = [this](TField& f, const QString& t) {
        dsMemTableDEPTSetText(f, t);
    };
    dsMemTablePRICE->OnSetText = [this](TField& f, const QString& t) {
        dsMemTablePRICESetText(f, t);
    };

    // VALID is a column of the view, so the styles can read it, but the
    // operator never sees it nor gets it offered among the columns.
    dsDataSource->setIncludeHiddenFields(true);
    if (TcxGridColumn* valid = uiView->columnByFieldName(QStringLiteral("VALID"))) {
        colValid_ = valid->index();
        valid->setVisible(false);
        valid->setVisibleForCustomization(false);
    }

    uiStyleErr.color = QColor(Qt::red);
    uiView->setStyleCallback([this](int sourceRow, int column) -> const TcxStyle* {
        // The grid's rows are the table's records, and the new row (-1), which
        // has no bits yet.
        sourceRow = dsDataSource->recordOf(sourceRow);
        if (column < 0) {
            return nullptr;
        }
        if (column == ColIntCode) {
            return uiViewINTCODEStylesGetContentStyle(sourceRow);
        }
        if (column == ColName) {
            return uiViewNAMEStylesGetContentStyle(sourceRow);
        }
        if (column == ColBarcode) {
            return uiViewBARCODEStylesGetContentStyle(sourceRow);
        }
        if (column == ColDept) {
            return uiViewDEPTStylesGetContentStyle(sourceRow);
        }
        if (column == ColPrice) {
            return uiViewPRICEStylesGetContentStyle(sourceRow);
        }
        return nullptr;
    });

    pmAppend = uiTableMenu->addAction(QStringLiteral("Добавить"));
    pmAppend->setObjectName("pmAppend");
    pmDelete = uiTableMenu->addAction(QStringLiteral("Удалить"));
    pmDelete->setObjectName("pmDelete");
    pmDeleteAll = uiTableMenu->addAction(QStringLiteral("Удалить все"));
    pmDeleteAll->setObjectName("pmDeleteAll");
    uiTableMenu->addSeparator();
    pmValidate = uiTableMenu->addAction(QStringLiteral("Проверить"));
    pmValidate->setObjectName("pmValidate");
    const auto command = [this](void (TFmMain::*handler)()) {
        return Guarded([this, handler] { RunCommand(handler); });
    };
    connect(pmAppend, &QAction::triggered, this, command(&TFmMain::pmAppendClick));
    connect(pmDelete, &QAction::triggered, this, command(&TFmMain::pmDeleteClick));
    connect(pmDeleteAll, &QAction::triggered, this, command(&TFmMain::pmDeleteAllClick));
    connect(pmValidate, &QAction::triggered, this, command(&TFmMain::pmValidateClick));

    QAbstractItemView* cells = uiView->itemView();
    cells->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cells, &QWidget::customContextMenuRequested, this, [this, cells](const QPoint& pos) {
        uiTableMenu->popup(cells->viewport()->mapToGlobal(pos));
    });
    cells->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (QTreeView* tree = uiView->treeView()) {
        tree->installEventFilter(this);
        auto* cellDelegate = new TGoodsCellDelegate(
            tree->itemDelegate(),
            [this](bool backwards) { GuardedCall([this, backwards] { LeaveCell(backwards); }); },
            tree);
        for (int c = 0; c < uiView->columnCount(); ++c) {
            tree->setItemDelegateForColumn(c, cellDelegate);
        }
    }
}

bool TFmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == uiView->treeView()) {
        bool handled = true; // a key whose handling failed does nothing more
        GuardedCall([&] { handled = GridKeyPress(static_cast<QKeyEvent*>(event)); });
        return handled;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Keys that reach the grid itself: from the grid, or passed on by an open
// cell editor that does not use them (Up, Down, Page Up ...).
bool TFmMain::GridKeyPress(QKeyEvent* key) {
    const int direction = LeaveDirection(key);
    if (direction != 0) {
        LeaveCell(direction < 0);
        return true;
    }
    if (!IsNavigationKey(key->key())) {
        return false;
    }
    // Moving away stores the cell being edited first; a refused text keeps
    // the operator in its cell.
    if (!CommitCellEditor()) {
        return true;
    }
    QTreeView* tree = uiView->treeView();
    const QModelIndex current = tree->currentIndex();
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    if (key->key() == Qt::Key_Down && !tree->indexBelow(current).isValid()) {
        // Down on the last row: a new row, unless it is a new row nobody has
        // typed into yet.
        if (!uiView->isNewRow(uiView->focusedSourceRow()) || dsMemTable->Modified()) {
            pmAppendClick();
        }
        return true;
    }
    // Left and Right go from cell to cell within the row (the view itself
    // would only scroll, its rows being selected whole).
    if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
        MoveToCell(key->key() == Qt::Key_Left, false);
        return true;
    }
    return false;
}

void TFmMain::RunCommand(void (TFmMain::*handler)()) {
    // A command leaves the new row: it is stored when it holds a typed value.
    if (CommitCellEditor()) {
        uiView->leaveNewRow();
        (this->*handler)();
    }
}

bool TFmMain::CommitCellEditor() {
    QAbstractItemView* cells = uiView->itemView();
    const QModelIndex current = cells->currentIndex();
    QWidget* editor = current.isValid() ? cells->indexWidget(current) : nullptr;
    if (editor != nullptr) {
        QAbstractItemDelegate* delegate = cells->itemDelegateForIndex(current);
        emit delegate->commitData(editor);
        if (!refused_) {
            emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    return !ShowRefusedEntry();
}

void TFmMain::EntryRefused(const Exception& error, const QModelIndex& cell, const QVariant& value) {
    // Called inside Qt's commit of an editor: a message box here would run an
    // event loop while Qt still uses the editor.  Only the first refusal of a
    // commit is kept: one box per refused entry.
    if (refused_) {
        return;
    }
    refused_ = TRefusedEntry{cell.row(), cell.column(), value.toString(), error.Message};
    QMetaObject::invokeMethod(
        this, [this] { GuardedCall([this] { ShowRefusedEntry(); }); }, Qt::QueuedConnection);
}

bool TFmMain::ShowRefusedEntry() {
    if (!refused_) {
        return false;
    }
    const TRefusedEntry entry = *refused_;
    refused_.reset();
    QAbstractItemView* cells = uiView->itemView();
    // No editor stays open under the box: the box takes the focus, and an
    // editor losing it would be stored (and refused) once more.
    const QModelIndex current = cells->currentIndex();
    if (QWidget* editor = current.isValid() ? cells->indexWidget(current) : nullptr) {
        emit cells->itemDelegateForIndex(current)->closeEditor(
            editor, QAbstractItemDelegate::RevertModelCache);
    }
    ShowException(entry.message);
    // Back to the refused cell, its editor holding the text for correction.
    if (entry.row < 0 || entry.row >= dsDataSource->rowCount()) {
        return true;
    }
    uiView->setFocusedSourceRow(entry.row);
    const QModelIndex row = cells->currentIndex();
    if (!row.isValid() || entry.column < 0 || entry.column >= uiView->columnCount()) {
        return true;
    }
    const QModelIndex cell = row.siblingAtColumn(entry.column);
    cells->setCurrentIndex(cell);
    cells->edit(cell);
    if (auto* edit = qobject_cast<QLineEdit*>(cells->indexWidget(cell))) {
        edit->setText(entry.text);
    }
    return true;
}

void TFmMain::LeaveCell(bool backwards) {
    if (CommitCellEditor()) {
        MoveToCell(backwards, true);
    }
}

void TFmMain::MoveToCell(bool backwards, bool toNextRow) {
    QTreeView* tree = uiView->treeView();
    const QModelIndex current = tree->currentIndex();
    if (!current.isValid()) {
        return;
    }
    const int step = backwards ? -1 : 1;
    const int columns = tree->model()->columnCount(current.parent());
    const auto shownFrom = [&](int column) {
        for (int c = column; c >= 0 && c < columns; c += step) {
            if (!tree->isColumnHidden(c)) {
                return c;
            }
        }
        return -1;
    };
    const int column = shownFrom(current.column() + step);
    if (column >= 0) {
        tree->setCurrentIndex(current.siblingAtColumn(column));
        return;
    }
    // The new row keeps the operator in it, wherever the view shows it.
    if (uiView->isNewRow(uiView->focusedSourceRow())) {
        return;
    }
    const QModelIndex next = backwards ? tree->indexAbove(current) : tree->indexBelow(current);
    if (toNextRow && next.isValid()) {
        tree->setCurrentIndex(
            next.siblingAtColumn(std::max(shownFrom(backwards ? columns - 1 : 0), 0)));
    }
}

void TFmMain::dsMemTableNewRecord(TDataSet& dataSet) {
    dataSet.FieldByName("VALID")->SetAsInteger(0);
}

void TFmMain::dsMemTableINTCODESetText(TField& sender, const QString& text) {
    const int value = StrToIntDef(text, 0);
    if (value == 0 || value > kMaxIntCode) {
        throw Exception(QStringLiteral("Некорректное значение поля <Вн.код>"));
    }
    sender.SetAsInteger(value);
}

void TFmMain::dsMemTableDEPTSetText(TField& sender, const QString& text) {
    const int value = StrToIntDef(text, 0);
    if (value == 0 || value > kMaxDept) {
        throw Exception(QStringLiteral("Некорректное значение поля <Отдел>"));
    }
    sender.SetAsInteger(value);
}

void TFmMain::dsMemTablePRICESetText(TField& sender, const QString& text) {
    // StrToCurrDef reads the locale's decimal separator and keeps four decimals.
    const Currency fallback(-1);
    const Currency value = StrToCurrDef(text, fallback);
    if (value == fallback || value.Units() > kMaxPriceUnits) {
        throw Exception(QStringLiteral("Некорректное значение поля <Цена>"));
    }
    sender.SetAsCurrency(value);
}

bool TFmMain::CheckBarcode(const QString& text) {
    const qsizetype length = text.size();
    if (length != 8 && length != 12 && length != 13) {
        return false;
    }
    // Digits are not tested: every byte counts as its value minus '0'.
    const QByteArray bytes = ToAnsi(text);
    int sum = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const qsizetype fromRight = bytes.size() - 1 - i;
        const int digit = static_cast<unsigned char>(bytes.at(i)) - 0x30;
        sum += (fromRight % 2 == 0 ? 1 : 3) * digit;
    }
    return sum % 10 == 0;
}

int TFmMain::RowErrorBits() const {
    int bits = 0;
    if (!IntegerInRange(dsMemTableINTCODE, kMaxIntCode)) {
        bits |= ErrIntCode;
    }
    if (dsMemTableNAME->IsNull()) {
        bits |= ErrName;
    } else {
        const qsizetype length = TrimBlanks(dsMemTableNAME->AsString()).size();
        if (length == 0 || length > kMaxNameLength) {
            bits |= ErrName;
        }
    }
    if (!dsMemTableBARCODE->IsNull() && !CheckBarcode(TrimBlanks(dsMemTableBARCODE->AsString()))) {
        bits |= ErrBarcode;
    }
    if (!IntegerInRange(dsMemTableDEPT, kMaxDept)) {
        bits |= ErrDept;
    }
    if (!dsMemTablePRICE->IsNull()) {
        // A stored number beyond the currency range (a CSV value) is an error
        // of the cell, not of the whole check.
        Currency price;
        if (!Currency::TryFromDouble(dsMemTablePRICE->AsFloat(), price) || price.Units() < 0 ||
            price.Units() > kMaxPriceUnits) {
            bits |= ErrPrice;
        }
    }
    return bits;
}

bool TFmMain::ValidateTable() {
    // The cell being typed into belongs to the row being edited; a refused
    // text has been shown and ends the check.
    if (!CommitCellEditor()) {
        throw EAbort();
    }
    TJvMemoryData& table = *dsMemTable;
    const int savedRecNo = table.RecNo();
    const int savedFocus = uiView->focusedSourceRow();
    bool valid = true;
    bool walking = false;
    table.DisableControls();
    // Runs also when the walk fails, and must not fail itself: a row left in
    // edit by the failure is not moved away from (that would post it again).
    auto restore = [&] {
        if (table.State() == TDataSetState::Browse && savedRecNo > 0 &&
            savedRecNo <= table.RecordCount()) {
            table.SetRecNo(savedRecNo);
        }
        table.EnableControls();
        // Moving the focus selects that row alone: do it only when the walk
        // lost the focus, so the operator's selection survives a check.
        if (savedFocus >= 0 && uiView->focusedSourceRow() != savedFocus) {
            uiView->setFocusedSourceRow(savedFocus);
        }
    };
    try {
        table.CheckBrowseMode(); // a row still being edited is stored first
        table.First();
        walking = true;
        while (!table.Eof()) {
            const int bits = RowErrorBits();
            table.Edit();
            dsMemTableVALID->SetAsInteger(bits);
            table.Post();
            table.Next();
            if (bits != 0) {
                valid = false;
            }
        }
    } catch (...) {
        // The row whose store failed keeps its previous bits.
        if (walking && table.State() != TDataSetState::Browse) {
            table.Cancel();
        }
        restore();
        throw;
    }
    restore();
    return valid;
}

bool TFmMain::IsCellValid(int recIndex, int bit) const {
    if (colValid_ < 0 || recIndex < 0 || recIndex >= dsMemTable->RecordCount()) {
        return true;
    }
    const QVariant bits = dsMemTableVALID->ValueAt(recIndex);
    const int value = bits.isValid() ? bits.toInt() : 0;
    return value == 0 || (value & bit) == 0;
}

const TcxStyle* TFmMain::CellStyle(int recIndex, int bit) const {
    return IsCellValid(recIndex, bit) ? &uiStyleOk : &uiStyleErr;
}

const TcxStyle* TFmMain::uiViewINTCODEStylesGetContentStyle(int recIndex) const {
    return CellStyle(recIndex, ErrIntCode);
}

const TcxStyle* TFmMain::uiViewNAMEStylesGetContentStyle(int recIndex) const {
    return CellStyle(recIndex, ErrName);
}

const TcxStyle* TFmMain::uiViewBARCODEStylesGetContentStyle(int recIndex) const {
    return CellStyle(recIndex, ErrBarcode);
}

const TcxStyle* TFmMain::uiViewDEPTStylesGetContentStyle(int recIndex) const {
    return CellStyle(recIndex, ErrDept);
}

const TcxStyle* TFmMain::uiViewPRICEStylesGetContentStyle(int recIndex) const {
    return CellStyle(recIndex, ErrPrice);
}

void TFmMain::pmAppendClick() {
    // The new row stays a record being inserted until the operator leaves
    // it: stored when he typed into it, dropped when he did not.
    dsMemTable->Append();
    uiView->setFocusedSourceRow(dsDataSource->newRow());
    QAbstractItemView* cells = uiView->itemView();
    const QModelIndex current = cells->currentIndex();
    if (current.isValid()) {
        const int firstColumn = ColIntCode >= 0 ? ColIntCode : 0;
        cells->setCurrentIndex(current.siblingAtColumn(firstColumn));
    }
    cells->setFocus();
}

void TFmMain::pmDeleteClick() {
    // The highlighted rows go; with none highlighted there is nothing to ask.
    QList<int> rows = uiView->selectedSourceRows();
    if (rows.isEmpty()) {
        return;
    }
    if (MessageBox(QStringLiteral("Подтвердите удаление"), QStringLiteral("Удалить из таблицы"),
                   MB_YESNOCANCEL) != IDYES) {
        return;
    }
    const int place = uiView->visibleSourceRows().indexOf(rows.front());
    // From the bottom up, so the row numbers still to delete stay valid.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    dsMemTable->DisableControls();
    try {
        for (int row : rows) {
            if (row >= 0 && row < dsMemTable->RecordCount()) {
                dsMemTable->SetRecNo(row + 1);
                dsMemTable->Delete();
            }
        }
    } catch (...) {
        dsMemTable->EnableControls();
        throw;
    }
    dsMemTable->EnableControls();
    // The row that took the place of the first deleted one is the focused and
    // highlighted one, as after any move.
    uiView->setFocusedVisibleRow(place);
}

void TFmMain::pmDeleteAllClick() {
    if (MessageBox(QStringLiteral("Подтвердите удаление всех записей из таблицы"),
                   QStringLiteral("Удалить все записи"), MB_YESNOCANCEL) != IDYES) {
        return;
    }
    dsMemTable->EmptyTable();
}

void TFmMain::pmValidateClick() {
    if (!ValidateTable()) {
        ShowMessage(QStringLiteral("Есть ошибки"));
    }
    uiView->refresh();
}
