/*
 * Builds a master table view whose expanded rows each show a detail table view limited to the
 * master row's key. TcxDetailKeyFilter passes the detail model's rows whose key column edit value
 * equals one key value. TcxDetailHost owns such a filter and a table view over it, and sizes
 * itself to the filtered row count. TcxGridMasterDetailView installs a detail factory on the
 * master view once both models are set; the factory calls makeDetail for each expanded row, and
 * master edits to the key column push the new key into the existing hosts' filters. Key columns
 * are looked up by field name at each use, so they are found again after the models change.
 */
#include "cxGridMasterDetail.h"

#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

TcxDetailKeyFilter::TcxDetailKeyFilter(int keyColumn, const QVariant& key, QObject* parent)
    : QSortFilterProxyModel(parent), keyColumn_(keyColumn), key_(key) {}

// An unchanged key returns early, so the filter is not run again over every detail row.
void TcxDetailKeyFilter::setKey(const QVariant& key) {
    if (key == key_)
        return;
    key_ = key;
    invalidateFilter();
}

// With no key column, or an invalid key (masterKey returns one when the master key field is not
// found), no row passes, so the detail is empty rather than showing every row. Only an Equivalent
// result counts; values Qt cannot order against each other give Unordered and are rejected.
bool TcxDetailKeyFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (keyColumn_ < 0 || !key_.isValid())
        return false;
    const QVariant v = sourceModel()->index(sourceRow, keyColumn_, sourceParent).data(Qt::EditRole);
    return v.isValid() && QVariant::compare(v, key_) == QPartialOrdering::Equivalent;
}

// ---------------------------------------------------------------------------
// The detail under one master row: a table view over the detail rows of the
// row's key, as tall as its rows (up to a limit, then it scrolls).

class TcxDetailHost : public QWidget {
public:
    // The filter has no parent; the destructor deletes it after the view. The height is computed
    // again whenever the filtered rows change or the detail view's own filter changes.
    TcxDetailHost(const QPersistentModelIndex& masterRow, TcxGridTableView* master,
                  QAbstractItemModel* detail, int keyColumn, const QVariant& key)
        : masterRow_(masterRow), master_(master) {
        filter_ = new TcxDetailKeyFilter(keyColumn, key);
        filter_->setSourceModel(detail);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new TcxGridTableView(this);
        view_->setModel(filter_);
        view_->setGroupByBoxVisible(false);
        layout->addWidget(view_);
        auto resize = [this] { updateHeight(); };
        connect(filter_, &QAbstractItemModel::rowsInserted, this, resize);
        connect(filter_, &QAbstractItemModel::rowsRemoved, this, resize);
        connect(filter_, &QAbstractItemModel::modelReset, this, resize);
        connect(filter_, &QAbstractItemModel::layoutChanged, this, resize);
        connect(view_, &TcxGridTableView::filterChanged, this, resize);
    }
    // The view goes before the filter it shows.
    ~TcxDetailHost() override {
        delete view_;
        delete filter_;
    }

    TcxGridTableView* view() const { return view_; }
    TcxDetailKeyFilter* filter() const { return filter_; }

    void updateHeight() {
        QTreeView* tree = view_->treeView();
        const int rows = tree->model() ? tree->model()->rowCount() : 0;
        // A row is not measured before the view lays it out.
        const int line =
            std::max(rows > 0 ? tree->sizeHintForRow(0) : 0, tree->fontMetrics().height() + 8);
        int h = tree->header()->sizeHint().height() + std::clamp(rows, 1, 12) * line +
                2 * tree->frameWidth() + 4;
        for (QWidget* part : {view_->footer(), view_->filterPanel(), view_->groupByBox()})
            if (!part->isHidden())
                h += std::max(part->sizeHint().height(), part->minimumHeight());
        // An unchanged height returns early, so the master is not asked to lay the row out again.
        if (h == minimumHeight())
            return;
        setFixedHeight(h);
        // The persistent index follows its row when master rows are inserted or removed. Once that
        // row is gone the index is invalid and the master is not told.
        if (masterRow_.isValid())
            master_->updateDetailHeight(masterRow_.row());
    }

private:
    QPersistentModelIndex masterRow_;
    TcxGridTableView* master_;
    TcxDetailKeyFilter* filter_;
    TcxGridTableView* view_;
};

// ---------------------------------------------------------------------------

TcxGridMasterDetailView::TcxGridMasterDetailView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    master_ = new TcxGridTableView(this);
    master_->setGroupByBoxVisible(false);
    // The columns fit the width.
    master_->setColumnAutoWidth(true);
    master_->setColumnFitContents(true);
    master_->treeView()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(master_, 1);
}

// Disconnecting first means that signals from the master model during teardown no longer reach
// masterDataChanged.
TcxGridMasterDetailView::~TcxGridMasterDetailView() {
    disconnect(masterConnection_);
    // The details (and their filters) go before the models they show.
    master_->setDetailFactory(nullptr);
}

// The old model's dataChanged connection is dropped before the swap. rebuildDetails then installs
// or clears the factory depending on whether both models are set.
void TcxGridMasterDetailView::setMasterModel(QAbstractItemModel* model) {
    disconnect(masterConnection_);
    master_->setModel(model);
    if (model)
        masterConnection_ = connect(model, &QAbstractItemModel::dataChanged, this,
                                    &TcxGridMasterDetailView::masterDataChanged);
    rebuildDetails();
}

void TcxGridMasterDetailView::setDetailModel(QAbstractItemModel* model) {
    detail_ = model;
    rebuildDetails();
}

void TcxGridMasterDetailView::setKeyFields(const QString& detailKey, const QString& masterKey) {
    detailKeyName_ = detailKey;
    masterKeyName_ = masterKey;
    rebuildDetails();
}

// The factory captures this; the destructor clears it.
void TcxGridMasterDetailView::rebuildDetails() {
    if (master_->model() == nullptr || detail_ == nullptr) {
        master_->setDetailFactory(nullptr);
        return;
    }
    master_->setDetailFactory([this](int masterRow) { return makeDetail(masterRow); });
}

// Matches the UserRole header value, or else the DisplayRole one, ignoring case. The first
// matching column wins. Returns -1 for a null model or when nothing matches.
int TcxGridMasterDetailView::columnByFieldName(const QAbstractItemModel* model,
                                               const QString& name) {
    if (!model)
        return -1;
    for (int c = 0; c < model->columnCount(); ++c) {
        QVariant v = model->headerData(c, Qt::Horizontal, Qt::UserRole);
        if (!v.isValid())
            v = model->headerData(c, Qt::Horizontal, Qt::DisplayRole);
        if (v.toString().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

int TcxGridMasterDetailView::masterColumnByFieldName(const QString& name) const {
    return columnByFieldName(master_->model(), name);
}

void TcxGridMasterDetailView::setMasterColumnVisible(int column, bool visible) {
    if (TcxGridColumn* c = master_->column(column))
        c->setVisible(visible);
}

void TcxGridMasterDetailView::setMasterSummary(int column, TcxSummaryKind kind) {
    if (TcxGridColumn* c = master_->column(column)) {
        c->setSummaryKind(kind);
        master_->setFooterVisible(true);
    }
}

QString TcxGridMasterDetailView::masterFooterText(int column) const {
    return master_->footerText(column);
}

// An invalid QVariant comes back when the master key field is not found, and TcxDetailKeyFilter
// then matches nothing.
QVariant TcxGridMasterDetailView::masterKey(int masterRow) const {
    const QAbstractItemModel* m = master_->model();
    const int c = columnByFieldName(m, masterKeyName_);
    return c < 0 ? QVariant() : m->index(masterRow, c).data(Qt::EditRole);
}

// A temporary filter on the stack applies the same rule as the detail views, so rows are listed
// whether or not the master row is expanded. The proxy is never sorted, so the mapped rows come
// back in source order.
QList<int> TcxGridMasterDetailView::detailSourceRows(int masterRow) const {
    QList<int> rows;
    const int keyColumn = columnByFieldName(detail_, detailKeyName_);
    const QAbstractItemModel* m = master_->model();
    // A null master model, an out-of-range row or a missing detail key column gives an empty list.
    if (!m || masterRow < 0 || masterRow >= m->rowCount() || keyColumn < 0)
        return rows;
    TcxDetailKeyFilter filter(keyColumn, masterKey(masterRow));
    filter.setSourceModel(detail_);
    for (int r = 0; r < filter.rowCount(); ++r)
        rows << filter.mapToSource(filter.index(r, 0)).row();
    return rows;
}

void TcxGridMasterDetailView::setMasterExpanded(int masterRow, bool expanded) {
    master_->setDetailExpanded(masterRow, expanded);
}

bool TcxGridMasterDetailView::masterExpanded(int masterRow) const {
    return master_->detailExpanded(masterRow);
}

// dynamic_cast yields null for a collapsed row and for any widget this class did not make.
TcxGridTableView* TcxGridMasterDetailView::detailView(int masterRow) const {
    auto* host = dynamic_cast<TcxDetailHost*>(master_->detailWidget(masterRow));
    return host ? host->view() : nullptr;
}

QString TcxGridMasterDetailView::noDataText() const {
    return master_->noDataText();
}

// The index is taken at column 0 so that the host can later report its height for this row.
// detailSetup_ runs before updateHeight, so any footer or panel the setup shows is counted in the
// first height.
QWidget* TcxGridMasterDetailView::makeDetail(int masterRow) {
    QAbstractItemModel* m = master_->model();
    auto* host =
        new TcxDetailHost(QPersistentModelIndex(m->index(masterRow, 0)), master_, detail_,
                          columnByFieldName(detail_, detailKeyName_), masterKey(masterRow));
    if (detailSetup_)
        detailSetup_(*host->view());
    host->updateHeight();
    return host;
}

// A master row whose key changed shows the detail rows of its new key.
void TcxGridMasterDetailView::masterDataChanged(const QModelIndex& topLeft,
                                                const QModelIndex& bottomRight) {
    // A key column of -1 (field not found) is always left of topLeft.column(), so the method
    // returns.
    const int keyColumn = columnByFieldName(master_->model(), masterKeyName_);
    if (keyColumn < topLeft.column() || keyColumn > bottomRight.column())
        return;
    // Only rows that already have a host are updated; setKey ignores keys that did not change.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        if (auto* host = dynamic_cast<TcxDetailHost*>(master_->detailWidget(row)))
            host->filter()->setKey(masterKey(row));
}
