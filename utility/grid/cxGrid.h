// The grid: a table view over a source model with header-click sorting,
// several selected rows, per-cell styles, editing through the source model,
// a group-by box, column filters with a filter panel and a filter dialog,
// footer summaries, the header and footer popup menus, and rows that expand
// to details.
//
// Column i of the view is column i of the source model; the order the
// columns stand in is set once (setColumnOrder), hiding a column only hides
// it. The view reads its rows through a QSortFilterProxyModel (sorting and
// filtering) and, while rows are grouped or have details, through a tree
// model of group and detail rows over it.
#pragma once

#include "cxGridFilter.h"
#include "cxResourceStrings.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAbstractItemView;
class QKeyEvent;
class QAbstractButton;
class QHeaderView;
class QMenu;
class QModelIndex;
class QTreeView;
class TcxGridDataProxy;
class TcxGridGroupModel;
class TcxGridTableView;
class TcxFilterDialog;

// Background and text colour (and font) of a cell; an invalid colour leaves
// the view's own.
struct TcxStyle {
    QColor color;
    QColor textColor;
    QFont font;
    bool hasFont = false;
};

enum class TcxSummaryKind { None, Sum, Min, Max, Count, Average };

// Keys that move the focused row (with or without Ctrl): arrows up and
// down, page keys, Home and End.
bool cxIsRowMoveKey(int key);

class TcxGridColumn {
public:
    TcxGridColumn(TcxGridTableView* view, int index) : view_(view), index_(index) {}

    // The source's horizontal header for Qt::UserRole when it has one,
    // otherwise its shown header.
    QString fieldName() const;
    QString caption() const;
    int index() const { return index_; }

    bool visible() const { return visible_; }
    void setVisible(bool visible);
    // The width the operator gave the column (kept while it is hidden or
    // grouped); 0 until set. With the view's auto width it is the column's
    // share of the view's width.
    int width() const { return width_; }
    void setWidth(int width);
    // False keeps the column out of the field chooser.
    bool visibleForCustomization() const { return customizable_; }
    void setVisibleForCustomization(bool on) { customizable_ = on; }

    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment a);
    TcxSummaryKind summaryKind() const { return summary_; }
    void setSummaryKind(TcxSummaryKind kind);

private:
    friend class TcxGridTableView;
    TcxGridTableView* view_;
    int index_;
    QString field_; // the field name when the column was made
    bool visible_ = true;
    bool customizable_ = true;
    int width_ = 0;
    Qt::Alignment alignment_ = {};
    TcxSummaryKind summary_ = TcxSummaryKind::None;
};

class TcxGridTableView : public QWidget {
    Q_OBJECT
public:
    using StyleCallback = std::function<const TcxStyle*(int sourceRow, int column)>;
    // Runs a write of an edited value into the source model. The source may
    // refuse a value by throwing; the guard must not let that through Qt's
    // event loop. The default guard swallows the error (the value is not stored).
    using EditGuard = std::function<void(const std::function<void()>& write)>;

    explicit TcxGridTableView(QWidget* parent = nullptr);
    ~TcxGridTableView() override;

    // One column per source column. The view does not own the model.
    void setModel(QAbstractItemModel* sourceModel);
    QAbstractItemModel* model() const { return source_.data(); }

    int columnCount() const { return static_cast<int>(columns_.size()); }
    TcxGridColumn* column(int i);
    TcxGridColumn* columnByFieldName(const QString& name);

    int focusedSourceRow() const;
    // The focus (and the highlight, alone) on a source row, in the focused
    // column or the given one.
    void setFocusedSourceRow(int sourceRow);
    void setFocusedSourceRow(int sourceRow, int column);
    QList<int> selectedSourceRows() const;
    // The source rows in the order the view shows them: sorted, without the
    // filtered-out rows; grouped rows flattened (also those of collapsed groups).
    QList<int> visibleSourceRows() const;
    // The source row shown at a view index, -1 for group and footer rows.
    int sourceRowOf(const QModelIndex& viewIndex) const;

    // Columns share the view's width in proportion to their widths; a column
    // the operator widens takes the room from the columns right of it. The
    // view then sizes the header's sections itself (interactive sections).
    void setColumnAutoWidth(bool on);
    bool columnAutoWidth() const { return autoWidth_; }
    // With the auto width: a column the operator has not sized wants the
    // width of its widest cell text and of its footer text, and the rest of
    // the view's width goes first to captions that would be cut. Too narrow
    // a view cuts only the widest texts, to one common width.
    void setColumnFitContents(bool on);
    // Room left and right of the texts of cells and footers; -1 (the
    // default) keeps the style's.
    void setCellTextMargin(int pixels);
    int cellTextMargin() const;
    // The order the columns stand in, by field name; columns not named
    // follow in their own order.
    void setColumnOrder(const QStringList& fieldNames);
    // The columns in the order they stand, hidden ones included.
    QList<int> columnOrder() const;

    // What the operator may do to the rows through the view: edit cells,
    // insert a row (Insert, before the focused one) and delete the selected
    // rows (Ctrl+Delete, after the confirmation when one is set).
    struct DataOptions {
        bool editing = true;
        bool inserting = false;
        bool deleting = false;
    };
    void setDataOptions(const DataOptions& options);
    const DataOptions& dataOptions() const { return dataOptions_; }
    // Asked before rows are deleted, with their number; false keeps them.
    void setDeleteConfirmation(std::function<bool(int rows)> confirm);

    // Details: with a factory set, every data row expands to a widget the
    // factory makes for its source row (owned by the view; made when the row
    // is expanded, dropped when it is collapsed).
    using DetailFactory = std::function<QWidget*(int sourceRow)>;
    void setDetailFactory(DetailFactory factory);
    void setDetailExpanded(int sourceRow, bool expanded);
    bool detailExpanded(int sourceRow) const;
    QWidget* detailWidget(int sourceRow) const;
    // The detail of a source row asks for room again (its height changed).
    void updateDetailHeight(int sourceRow);

    // The focus (and the highlight, alone) on the visibleRow-th of the rows
    // shown, the last one when there are fewer.
    void setFocusedVisibleRow(int visibleRow);

    // The new row: a row of a record being inserted and not stored yet, as
    // the source tells through TcxNewRowSource (cxGridNewRow.h). It stays in
    // its place whatever the filter, grouping or sort say. Moving the focus
    // to another row, a click elsewhere in the window and the view's own
    // commands leave it: the source stores it or drops it. Escape on it
    // drops it when nothing was typed into it.
    bool isNewRow(int sourceRow) const;
    void leaveNewRow();

    void setStyleCallback(StyleCallback callback);
    void setEditGuard(EditGuard guard);
    void refresh();
    // Reads the replaced texts (cxSetResourceString) into the view's parts.
    void refreshTexts();

    // Sorting: one column, or none (-1, the source order).
    void sortByColumn(int column, Qt::SortOrder order);
    void clearSorting();
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // Grouping: rows are grouped by the columns in the order they were added.
    void groupByColumn(int column);
    void ungroupColumn(int column);
    void clearGrouping();
    QList<int> groupColumns() const;
    Qt::SortOrder groupOrder(int column) const;
    void setGroupOrder(int column, Qt::SortOrder order);
    void setGroupByBoxVisible(bool visible);
    bool groupByBoxVisible() const;
    QWidget* groupByBox() const;

    // Filtering.
    void setColumnFilter(int column, const TcxColumnFilter& filter);
    TcxColumnFilter columnFilter(int column) const;
    void clearFilter();
    const TcxViewFilter& filter() const { return filter_; }
    // The filter as the filter panel shows it.
    QString filterText() const;
    QWidget* filterPanel() const;
    QAbstractButton* filterCustomizeButton() const;
    // The drop-down of a column's filter button: "(All)", "(Custom...)",
    // "(Blanks)", "(NonBlanks)", then the column's distinct values.
    QStringList filterDropDownItems(int column) const;
    void chooseFilterDropDownItem(int column, int item);
    // Opens (without waiting) the filter dialog for a column.
    TcxFilterDialog* openFilterDialog(int column);
    // Shows the drop-down (a popup list) at a screen position.
    void showFilterDropDown(int column, const QPoint& globalPos);

    // Footer summaries.
    void setFooterVisible(bool visible);
    bool footerVisible() const { return footerVisible_; }
    void setGroupFootersVisible(bool visible);
    bool groupFootersVisible() const { return groupFootersVisible_; }
    QWidget* footer() const;
    // The summary of a column over the given proxy rows ("" for none).
    QString summaryText(int column, int firstProxyRow, int count) const;
    QString footerText(int column) const;

    // Popup menus; the caller owns the menu. Built when asked, so they show
    // the current texts.
    QMenu* createHeaderMenu(int column, QWidget* parent = nullptr);
    QMenu* createFooterMenu(int column, QWidget* parent = nullptr);

    void bestFit(int column);
    void bestFitAllColumns();
    QWidget* showFieldChooser();

    QString noDataText() const;
    // The text of a value as the column shows its cells: the source model's
    // `displayTextOf(int column, QVariant value)` when it has one, else a
    // plain number or text.
    QString valueText(int column, const QVariant& value) const;
    QAbstractItemView* itemView() const;
    QTreeView* treeView() const { return tree_; }
    QHeaderView* header() const;
    TcxGridDataProxy* proxyModel() const { return proxy_; }
    TcxGridGroupModel* groupModel() const { return groupModel_; }

signals:
    void focusedRowChanged();
    void filterChanged();

private:
    friend class TcxGridColumn;
    friend class TcxGridCellDelegate;
    friend class TcxGridFilterPanel;
    friend class TcxGroupByBox;
    void columnStateChanged(int column);
    void applySort();
    void applyFilter();
    void switchModel();
    void updateSectionVisibility();
    void applyColumnWidths();
    void fitColumns();
    void sectionResized(int column, int newSize);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void saveExpanded();
    void restoreExpanded();
    void applyColumnOrder();
    void updateCaptionColumn();
    void spanGroupRows(const QModelIndex& parent);
    std::vector<double> contentShares(const std::vector<int>& shown, int room) const;
    int contentWidth(int column) const;
    void makeDetail(const QModelIndex& dataIndex);
    void dropDetail(int sourceRow);
    void insertRow();
    void deleteSelectedRows();
    bool cancelNewRow();
    void leaveNewRowLater();
    void keepFocus(const std::function<void()>& change);
    void dropGoneColumns(int columns);
    void focusedRowMoved(const QModelIndex& current, const QModelIndex& previous);
    void selectFocusedRow();
    void captureFocus();
    void restoreFocus();
    bool handleKey(QKeyEvent* event);
    void updateAccessibleTexts();
    bool columnIsNumeric(int column) const;
    std::map<int, QString> captions() const;

    QPointer<QAbstractItemModel> source_; // may go before the view
    TcxGridDataProxy* proxy_ = nullptr;
    TcxGridGroupModel* groupModel_ = nullptr;
    QTreeView* tree_ = nullptr;
    QWidget* groupBox_ = nullptr;
    QWidget* filterPanel_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* fieldChooser_ = nullptr;
    std::vector<std::unique_ptr<TcxGridColumn>> columns_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<int> groups_;
    std::map<int, Qt::SortOrder> groupOrders_;
    TcxViewFilter filter_;
    bool filterEnabled_ = true;
    bool footerVisible_ = false;
    bool groupFootersVisible_ = false;
    bool grouped_ = false;
    bool autoWidth_ = false;
    bool fitContents_ = false;
    class TcxCellMarginStyle* marginStyle_ = nullptr; // set by setCellTextMargin
    std::vector<QString> order_;                      // field names, the order the columns stand in
    DataOptions dataOptions_;
    std::function<bool(int)> confirmDelete_;
    DetailFactory detailFactory_;
    // The source rows whose details are open; they follow inserted and
    // removed rows and survive the view's rebuilds (sorting, grouping).
    QList<QPersistentModelIndex> openDetails_;
    std::map<int, QPointer<QWidget>> details_; // by source row, the ones made
    bool sizing_ = false;                      // section sizes set by the view itself
    QStringList expanded_;
    QPersistentModelIndex savedFocus_; // source rows, across a group rebuild
    QList<QPersistentModelIndex> savedSelection_;
    QMetaObject::Connection focusWatch_;
    bool focusCaptured_ = false;
    bool endingNewRow_ = false;
    StyleCallback style_;
    EditGuard guard_;
    std::vector<QMetaObject::Connection> sourceConnections_;
};

// The grid control: holds its one table view.
class TcxGrid : public QWidget {
    Q_OBJECT
public:
    explicit TcxGrid(QWidget* parent = nullptr);
    TcxGridTableView* view() const { return view_; }

private:
    TcxGridTableView* view_;
};
