// The goods table of the main window: its fields, the entry filters that
// refuse bad typed values, the row check with its error bits and red cells,
// and the grid's popup menu.
#include "fMain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaProperty>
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

namespace {

constexpr int kMaxIntCode = 99999;
constexpr int kMaxDept = 16;
constexpr int kMaxNameLength = 31;
// 999999.99 in 1/10000 units: the highest price the register takes.
constexpr int64_t kMaxPriceUnits = 9999999900;

// Blanks and control characters (codes 0..32) cut from both ends.
QString TrimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32) {
        ++first;
    }
    while (last > first && text.at(last - 1).unicode() <= 32) {
        --last;
    }
    return text.mid(first, last - first);
}

bool IntegerInRange(const TField* field, int high) {
    if (field->IsNull()) {
        return false;
    }
    const int value = field->AsInteger();
    return value > 0 && value <= high;
}

// Tab and Enter move to the next cell; past the last cell of a row they go on
// to the first cell of the next row.  Down on the last row appends a row.
// The cell editor handles its own keys.
class TNextCellKeys : public QObject {
public:
    TNextCellKeys(QTreeView* view, std::function<void()> append)
        : QObject(view), view_(view), append_(std::move(append)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != view_ || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier &&
            !view_->indexBelow(view_->currentIndex()).isValid()) {
            append_();
            return true;
        }
        const bool next = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return ||
                          key->key() == Qt::Key_Enter;
        if (!next || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        MoveToNextCell();
        return true;
    }

private:
    int VisibleColumnFrom(const QModelIndex& index, int column) const {
        const int columns = view_->model()->columnCount(index.parent());
        for (int c = column; c < columns; ++c) {
            if (!view_->isColumnHidden(c)) {
                return c;
            }
        }
        return -1;
    }

    void MoveToNextCell() {
        const QModelIndex current = view_->currentIndex();
        if (!current.isValid()) {
            return;
        }
        const int column = VisibleColumnFrom(current, current.column() + 1);
        if (column >= 0) {
            view_->setCurrentIndex(current.siblingAtColumn(column));
            return;
        }
        const QModelIndex below = view_->indexBelow(current);
        if (below.isValid()) {
            const int first = VisibleColumnFrom(below, 0);
            view_->setCurrentIndex(below.siblingAtColumn(std::max(first, 0)));
        }
    }

    QTreeView* view_;
    std::function<void()> append_;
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
    connect(pmAppend, &QAction::triggered, this, Guarded([this] { pmAppendClick(); }));
    connect(pmDelete, &QAction::triggered, this, Guarded([this] { pmDeleteClick(); }));
    connect(pmDeleteAll, &QAction::triggered, this, Guarded([this] { pmDeleteAllClick(); }));
    connect(pmValidate, &QAction::triggered, this, Guarded([this] { pmValidateClick(); }));

    QAbstractItemView* cells = uiView->itemView();
    cells->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cells, &QWidget::customContextMenuRequested, this, [this, cells](const QPoint& pos) {
        uiTableMenu->popup(cells->viewport()->mapToGlobal(pos));
    });
    cells->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (QTreeView* tree = uiView->treeView()) {
        tree->installEventFilter(
            new TNextCellKeys(tree, [this] { GuardedCall([this] { pmAppendClick(); }); }));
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
        const qsizetype length = TrimControls(dsMemTableNAME->AsString()).size();
        if (length == 0 || length > kMaxNameLength) {
            bits |= ErrName;
        }
    }
    if (!dsMemTableBARCODE->IsNull() &&
        !CheckBarcode(TrimControls(dsMemTableBARCODE->AsString()))) {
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

void TFmMain::PostCellEditor() {
    QAbstractItemView* cells = uiView->itemView();
    const QModelIndex current = cells->currentIndex();
    QWidget* editor = current.isValid() ? cells->indexWidget(current) : nullptr;
    if (editor == nullptr) {
        return;
    }
    const int row = uiView->sourceRowOf(current);
    TField* field = dsDataSource->fieldAt(current.column());
    const QMetaProperty user = editor->metaObject()->userProperty();
    if (row < 0 || field == nullptr || !user.isValid()) {
        return;
    }
    const QVariant value = user.read(editor);
    const int type = value.metaType().id();
    const QString text = type == QMetaType::Double || type == QMetaType::Float
                             ? FloatToStr(value.toDouble())
                             : value.toString();
    dsMemTable->SetRecNo(row + 1);
    dsMemTable->Edit();
    try {
        field->SetText(text);
    } catch (...) {
        // Refused: the field keeps its value and the editor its text.
        dsMemTable->Cancel();
        throw;
    }
    // The value is in the row now; the editor has nothing more to give.
    emit cells->itemDelegateForIndex(current)->closeEditor(editor);
}

bool TFmMain::ValidateTable() {
    // The cell being typed into belongs to the row being edited.
    PostCellEditor();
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
    dsMemTable->Append();
    dsMemTable->Post();
    const int row = dsMemTable->RecordCount() - 1;
    uiView->setFocusedSourceRow(row);
    QAbstractItemView* cells = uiView->itemView();
    const QModelIndex current = cells->currentIndex();
    if (current.isValid()) {
        const int firstColumn = ColIntCode >= 0 ? ColIntCode : 0;
        cells->setCurrentIndex(current.siblingAtColumn(firstColumn));
    }
    cells->setFocus();
}

void TFmMain::pmDeleteClick() {
    if (MessageBox(QStringLiteral("Подтвердите удаление"), QStringLiteral("Удалить из таблицы"),
                   MB_YESNOCANCEL) != IDYES) {
        return;
    }
    QList<int> rows = uiView->selectedSourceRows();
    if (rows.isEmpty() && uiView->focusedSourceRow() >= 0) {
        rows.append(uiView->focusedSourceRow());
    }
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
