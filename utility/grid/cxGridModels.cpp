/*
 * Provides the two model layers under the grid view. TcxGridDataProxy filters source rows with
 * compiled column filters, sorts by several keys using a per-key cache of sort values kept in step
 * with source inserts, removals and edits, blanks the text of hidden columns, and keeps the new
 * row of a TcxNewRowSource in place. TcxGridGroupModel sits on that proxy and turns its sorted
 * rows into a tree of Node groups, one level per group column, with an optional footer row in each
 * leaf group and one detail child under each data row. Every index carries as its internal pointer
 * the node that contains the row, so a row's kind and proxy row follow from that node and the row
 * number. Any structural proxy change, and any edit to a group column, rebuilds the tree; other
 * edits are passed on as dataChanged on the mapped indexes.
 */
#include "cxGridModels.h"

#include "cxGridNewRow.h"

#include <QDateTime>
#include <QFont>
#include <QSize>
#include <algorithm>

// Sorting on EditRole orders numbers and dates by value, not by shown text. Dynamic sorting makes
// the proxy sort again when the source changes.
TcxGridDataProxy::TcxGridDataProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
    setSortRole(Qt::EditRole);
}

// Example: keys [2 asc, 5 desc] replaced by [2 desc, 5 asc] have the same columns, so the cached
// values stay valid and only the orders differ.
void TcxGridDataProxy::setSortKeys(std::vector<TcxSortKey> keys) {
    // The cached values depend on the key columns only, not on the orders.
    bool sameColumns = keys.size() == keys_.size();
    for (size_t k = 0; sameColumns && k < keys.size(); ++k)
        sameColumns = keys[k].column == keys_[k].column;
    keys_ = std::move(keys);
    cacheValid_ = cacheValid_ && sameColumns;
    // lessThan applies every key itself; the proxy sorts "by" the first key's
    // column so that it sorts again when that column changes (changes of
    // the other keys are handled in afterSourceDataChanged).
    const int column = keys_.empty() ? -1 : keys_.front().column;
    if (sortColumn() == column && sortOrder() == Qt::AscendingOrder)
        invalidate(); // sort() would see nothing new and keep the old order
    else
        sort(column, Qt::AscendingOrder);
}

// Connections to the previous source are dropped and the cache is marked stale; ensureCache
// rebuilds it on the next comparison.
void TcxGridDataProxy::setSourceModel(QAbstractItemModel* model) {
    for (const auto& c : sourceConnections_)
        disconnect(c);
    sourceConnections_.clear();
    cacheValid_ = false;
    // The key cache follows the source before the proxy's own handlers run
    // (they may sort with it), so these are connected first.
    if (model != nullptr) {
        auto add = [this](QMetaObject::Connection c) { sourceConnections_.push_back(c); };
        add(connect(model, &QAbstractItemModel::dataChanged, this,
                    &TcxGridDataProxy::beforeSourceDataChanged));
        add(connect(model, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex& parent, int first, int last) {
                        // Child rows and a stale cache are skipped; a stale cache is rebuilt whole
                        // later. The values are read from the new rows, which exist by the time
                        // rowsInserted is emitted.
                        if (parent.isValid() || !cacheValid_ || keys_.empty())
                            return;
                        // first may equal the cached size, which is an append. Example: a 10-row
                        // cache with rows 10..12 inserted adds three values at the end of each
                        // key's vector.
                        if (first < 0 || first > static_cast<int>(cache_.front().size())) {
                            cacheValid_ = false;
                            return;
                        }
                        for (size_t k = 0; k < keys_.size(); ++k) {
                            std::vector<SortValue> added;
                            for (int r = first; r <= last; ++r)
                                added.push_back(sortValue(r, keys_[k].column));
                            cache_[k].insert(cache_[k].begin() + first, added.begin(), added.end());
                        }
                    }));
        add(connect(model, &QAbstractItemModel::rowsRemoved, this,
                    [this](const QModelIndex& parent, int first, int last) {
                        if (parent.isValid() || !cacheValid_ || keys_.empty())
                            return;
                        // A removed range that reaches past the cached rows cannot be erased in
                        // step, so the cache is dropped.
                        if (first < 0 || last >= static_cast<int>(cache_.front().size())) {
                            cacheValid_ = false;
                            return;
                        }
                        for (auto& column : cache_)
                            column.erase(column.begin() + first, column.begin() + last + 1);
                    }));
        // Resets, moves, layout changes and column changes shift which value belongs where, so the
        // whole cache is rebuilt on the next sort.
        auto drop = [this] { cacheValid_ = false; };
        add(connect(model, &QAbstractItemModel::modelReset, this, drop));
        add(connect(model, &QAbstractItemModel::layoutChanged, this, drop));
        add(connect(model, &QAbstractItemModel::rowsMoved, this, drop));
        add(connect(model, &QAbstractItemModel::columnsInserted, this, drop));
        add(connect(model, &QAbstractItemModel::columnsRemoved, this, drop));
    }
    // Records which model the cast below was made on; newSourceRow compares it with the current
    // source.
    newRowsOf_ = model;
    newRows_ = dynamic_cast<const TcxNewRowSource*>(model);
    sourceIsProxy_ = qobject_cast<const QAbstractProxyModel*>(model) != nullptr;
    QSortFilterProxyModel::setSourceModel(model);
    // Connected after the proxy's own handler, so this runs after it.
    if (model != nullptr)
        sourceConnections_.push_back(connect(model, &QAbstractItemModel::dataChanged, this,
                                             &TcxGridDataProxy::afterSourceDataChanged));
}

// A blank cell returns a default SortValue. Strings store a collator sort key, built once per cell
// rather than at each comparison. ULongLong becomes Real because its values may exceed the qint64
// range. Other numeric types become Integer through toLongLong. Anything else keeps only the
// QVariant, kind Other.
TcxGridDataProxy::SortValue TcxGridDataProxy::sortValue(int sourceRow, int column) const {
    const QVariant v = sourceModel()->index(sourceRow, column).data(Qt::EditRole);
    SortValue out;
    if (cxIsBlank(v))
        return out;
    out.other = v;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        out.kind = SortValue::Real;
        out.real = v.toDouble();
        break;
    case QMetaType::QDate:
        // QDate and QDateTime both become kind Time and are compared as integer milliseconds. The
        // date-time value is shifted by the constant number of days so that both share one scale.
        out.kind = SortValue::Time;
        out.integer = v.toDate().toJulianDay() * 86400000LL;
        break;
    case QMetaType::QDateTime:
        out.kind = SortValue::Time;
        out.integer = v.toDateTime().toMSecsSinceEpoch() + 2440588LL * 86400000LL;
        break;
    case QMetaType::QString:
        out.kind = SortValue::Text;
        out.text = collator_.sortKey(v.toString());
        break;
    case QMetaType::ULongLong:
        out.kind = SortValue::Real;
        out.real = v.toDouble();
        break;
    default:
        if (cxIsNumeric(v)) {
            out.kind = SortValue::Integer;
            out.integer = v.toLongLong();
        } else {
            out.kind = SortValue::Other;
        }
        break;
    }
    return out;
}

// Two Integers compare exactly. A numeric mix compares as doubles. A blank on either side is
// ordered by the kind values alone. Differing non-numeric kinds fall back to cxCompareValues on
// the original values.
int TcxGridDataProxy::compare(const SortValue& a, const SortValue& b) {
    auto numeric = [](const SortValue& v) {
        return v.kind == SortValue::Integer || v.kind == SortValue::Real;
    };
    auto order = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (numeric(a) && numeric(b)) {
        if (a.kind == SortValue::Integer && b.kind == SortValue::Integer)
            return order(a.integer, b.integer);
        const double x = a.kind == SortValue::Integer ? double(a.integer) : a.real;
        const double y = b.kind == SortValue::Integer ? double(b.integer) : b.real;
        return order(x, y);
    }
    if (a.kind == SortValue::Blank || b.kind == SortValue::Blank)
        return order(int(a.kind), int(b.kind));
    if (a.kind != b.kind) // mixed kinds: the same order the grouping uses
        return cxCompareValues(a.other, b.other);
    switch (a.kind) {
    case SortValue::Time:
        return order(a.integer, b.integer);
    case SortValue::Text:
        return a.text->compare(*b.text);
    default:
        return cxCompareValues(a.other, b.other);
    }
}

// Connected before the base proxy's own handler, so the cache holds the new values before the
// proxy re-sorts with them. Example: a change over rows 3..4 and columns 0..6, with keys on
// columns 2 and 9, refreshes only key 0's entries for rows 3 and 4.
void TcxGridDataProxy::beforeSourceDataChanged(const QModelIndex& tl, const QModelIndex& br) {
    if (!cacheValid_ || keys_.empty() || tl.parent().isValid())
        return;
    // Invalid corners, or rows past the cached ones, cannot be patched row by row, so the whole
    // cache is marked stale.
    if (!tl.isValid() || !br.isValid() || br.row() >= static_cast<int>(cache_.front().size())) {
        cacheValid_ = false; // a change the cache cannot follow row by row
        return;
    }
    for (size_t k = 0; k < keys_.size(); ++k) {
        const int column = keys_[k].column;
        if (column < tl.column() || column > br.column())
            continue;
        for (int r = tl.row(); r <= br.row(); ++r)
            cache_[k][r] = sortValue(r, column);
    }
}

// The base proxy re-sorts only for changes in its sort column, which is the first key. An edit to
// any later key column therefore needs a full invalidate, which is why the loop starts at 1.
void TcxGridDataProxy::afterSourceDataChanged(const QModelIndex& tl, const QModelIndex& br) {
    for (size_t i = 1; i < keys_.size(); ++i) {
        if (keys_[i].column >= tl.column() && keys_[i].column <= br.column()) {
            invalidate();
            return;
        }
    }
}

// Builds the cache lazily, on the first comparison after it went stale: one vector per key,
// indexed by source row.
void TcxGridDataProxy::ensureCache() const {
    if (cacheValid_)
        return;
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    cache_.assign(keys_.size(), {});
    for (size_t k = 0; k < keys_.size(); ++k) {
        cache_[k].reserve(rows);
        for (int r = 0; r < rows; ++r)
            cache_[k].push_back(sortValue(r, keys_[k].column));
    }
    cacheValid_ = true;
}

void TcxGridDataProxy::setHiddenColumns(std::vector<int> columns) {
    hidden_ = std::move(columns);
}

// The item view shows no text of a hidden column, so assistive tools, which
// read the view's model, find none there either.
QVariant TcxGridDataProxy::data(const QModelIndex& index, int role) const {
    if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && !hidden_.empty() &&
        std::find(hidden_.begin(), hidden_.end(), index.column()) != hidden_.end())
        return QVariant();
    return QSortFilterProxyModel::data(index, role);
}

// Only the display and accessible text are blanked; other roles, such as UserRole field names,
// still pass through.
QVariant TcxGridDataProxy::headerData(int section, Qt::Orientation o, int role) const {
    if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && o == Qt::Horizontal &&
        std::find(hidden_.begin(), hidden_.end(), section) != hidden_.end())
        return QVariant();
    return QSortFilterProxyModel::headerData(section, o, role);
}

// Empty column filters are skipped. filterValid_ turns false when any column fails to compile, and
// that column's filter then matches no row.
void TcxGridDataProxy::setViewFilter(const TcxViewFilter& filter) {
    filter_.clear();
    compiled_.clear();
    filterValid_ = true;
    for (const auto& [column, cf] : filter) {
        if (cf.isEmpty())
            continue;
        filter_[column] = cf;
        TcxCompiledColumnFilter c;
        filterValid_ = c.compile(cf) && filterValid_;
        compiled_.emplace_back(column, std::move(c));
    }
    // A full rebuild: removing many scattered rows one range at a time is
    // far slower on large tables.
    invalidate();
}

// Filtering and sorting ask this for every row and comparison: the source's
// interface is looked up once, in setSourceModel, and walked again only
// through a proxy (whose own source may change).
int TcxGridDataProxy::newSourceRow() const {
    // A source other than the remembered one is looked up again on each call. The remembered
    // source answers directly through its interface. A proxy source is walked each time because
    // its own source may change. Any other source has no new row, which gives -1.
    const QAbstractItemModel* src = sourceModel();
    if (src == nullptr || src != newRowsOf_.data())
        return TcxNewRowSource::newRowIn(src);
    if (newRows_ != nullptr)
        return newRows_->newRow();
    return sourceIsProxy_ ? TcxNewRowSource::newRowIn(src) : -1;
}

int TcxGridDataProxy::newProxyRow() const {
    const int row = newSourceRow();
    // A missing new row gives -1. mapFromSource yields row -1 when the row is not in the proxy.
    return row < 0 ? -1 : mapFromSource(sourceModel()->index(row, 0)).row();
}

bool TcxGridDataProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QAbstractItemModel* src = sourceModel();
    // While filters are set, the new row always passes, so a row being entered does not disappear.
    // Without filters every row passes anyway.
    if (!sourceParent.isValid() && !compiled_.empty() && sourceRow == newSourceRow())
        return true;
    for (const auto& [column, filter] : compiled_) {
        const QModelIndex idx = src->index(sourceRow, column, sourceParent);
        const QVariant cell = idx.data(Qt::EditRole);
        // The shown text is fetched only when an operator asks for it.
        if (!filter.matches(cell, [&] { return idx.data(Qt::DisplayRole).toString(); }))
            return false;
    }
    return true;
}

// Child rows are not ordered. The indexes are source indexes, so their rows index the cache
// directly.
bool TcxGridDataProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (left.parent().isValid()) {
        return false;
    }
    ensureCache();
    size_t a = static_cast<size_t>(left.row()), b = static_cast<size_t>(right.row());
    // The new row sorts as the row after it in the source, just before that
    // row; appended, after every row.
    if (const int fresh = keys_.empty() ? -1 : newSourceRow(); fresh >= 0) {
        // Example with n = 4 and 10 rows: comparing 4 with 7 compares 5 with 7; 4 against 5
        // returns true and 5 against 4 returns false. With n = 9 (the last row) the new row is
        // greater than every other row.
        const size_t n = static_cast<size_t>(fresh);
        const size_t rows = cache_.front().size();
        if (a == n || b == n) {
            if (a == b)
                return false;
            if (n + 1 >= rows)
                return b == n;
            if (a == n && b == n + 1)
                return true;
            if (b == n && a == n + 1)
                return false;
            (a == n ? a : b) = n + 1;
        }
    }
    for (size_t k = 0; k < keys_.size(); ++k) {
        const std::vector<SortValue>& values = cache_[k];
        // Rows the cache does not hold compare as equal.
        if (a >= values.size() || b >= values.size())
            return false;
        const int c = compare(values[a], values[b]);
        if (c != 0)
            return keys_[k].order == Qt::AscendingOrder ? c < 0 : c > 0;
    }
    // Equal rows keep their source order, whatever order the proxy had.
    return left.row() < right.row();
}

// ---------------------------------------------------------------------------

struct TcxGridGroupModel::Node {
    Node* parent = nullptr;
    int row = 0;    // position among the parent's groups
    int level = -1; // index into columns_, -1 for the root
    QVariant value;
    QString text;
    int first = 0; // proxy rows under this group; a detail place's own row
    int count = 0;
    bool detail = false; // the detail place of the data row `first`
    // Only group nodes have children here. A leaf group's rows are data rows, first to first +
    // count - 1, and may be followed by a footer row.
    std::vector<std::unique_ptr<Node>> groups;
};

// Every structural proxy signal resets the whole tree, which also closes every open group in the
// view.
TcxGridGroupModel::TcxGridGroupModel(TcxGridDataProxy* proxy, CaptionFn caption, QObject* parent)
    : QAbstractItemModel(parent), proxy_(proxy), caption_(std::move(caption)),
      root_(std::make_unique<Node>()) {
    auto reset = [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    };
    connect(proxy_, &QAbstractItemModel::modelReset, this, reset);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, reset);
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, reset);
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, reset);
    connect(proxy_, &QAbstractItemModel::rowsMoved, this, reset);
    connect(proxy_, &QAbstractItemModel::columnsInserted, this, reset);
    connect(proxy_, &QAbstractItemModel::columnsRemoved, this, reset);
    connect(proxy_, &QAbstractItemModel::dataChanged, this, &TcxGridGroupModel::onDataChanged);
    connect(proxy_, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    rebuild();
}

TcxGridGroupModel::~TcxGridGroupModel() = default;

void TcxGridGroupModel::setGroupColumns(const std::vector<int>& columns) {
    beginResetModel();
    columns_ = columns;
    rebuild();
    endResetModel();
}

// A reset is needed because a footer adds or removes one row in each leaf group.
void TcxGridGroupModel::setGroupFooter(FooterFn footer) {
    beginResetModel();
    footer_ = std::move(footer);
    endResetModel();
}

// Only the old and new caption columns of group rows are re-announced. Rows under one node are
// either all groups or all data, so the first non-group row ends that level.
void TcxGridGroupModel::setCaptionColumn(int column) {
    if (column == captionColumn_)
        return;
    const int old = captionColumn_;
    captionColumn_ = column;
    // Only group rows change; a reset would close them.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int n = rowCount(parent);
        for (int r = 0; r < n; ++r) {
            const QModelIndex idx = index(r, 0, parent);
            if (rowKind(idx) != GroupRow)
                return;
            for (int c : {old, column})
                if (c >= 0 && c < columnCount())
                    emit dataChanged(idx.siblingAtColumn(c), idx.siblingAtColumn(c));
            walk(idx);
        }
    };
    walk(QModelIndex());
}

// The function gives the detail height for a proxy row; an empty function removes every detail
// child. Cached detail nodes are dropped because they would point into the old tree.
void TcxGridGroupModel::setDetailRows(std::function<int(int)> height) {
    beginResetModel();
    detailHeight_ = std::move(height);
    details_.clear();
    endResetModel();
}

// Creates detail nodes lazily, one per proxy row. The parent is the leaf group holding the row
// (the root when ungrouped), and row is the row's position in that leaf, which parent() needs.
// Example: with leaves starting at 0, 4 and 9, proxy row 6 gives upper_bound at the leaf starting
// at 9; the one before it starts at 4, so row = 2.
TcxGridGroupModel::Node* TcxGridGroupModel::detailNode(int proxyRow) const {
    if (!detailHeight_ || proxyRow < 0 || proxyRow >= root_->count)
        return nullptr;
    if (details_.size() != static_cast<size_t>(root_->count))
        details_.resize(static_cast<size_t>(root_->count));
    auto& slot = details_[static_cast<size_t>(proxyRow)];
    if (!slot) {
        Node* leaf = root_.get();
        if (!columns_.empty()) {
            auto it = std::upper_bound(leaves_.begin(), leaves_.end(), proxyRow,
                                       [](int r, const Node* n) { return r < n->first; });
            if (it == leaves_.begin())
                return nullptr;
            leaf = *(it - 1);
        }
        slot = std::make_unique<Node>();
        slot->parent = leaf;
        slot->row = proxyRow - leaf->first;
        slot->first = proxyRow;
        slot->detail = true;
    }
    return slot.get();
}

QModelIndex TcxGridGroupModel::detailIndexOfProxyRow(int proxyRow) const {
    Node* n = detailNode(proxyRow);
    return n ? createIndex(0, 0, n) : QModelIndex();
}

// Re-announcing SizeHintRole makes the view ask for the detail's height again.
void TcxGridGroupModel::detailHeightChanged(int proxyRow) {
    const QModelIndex idx = detailIndexOfProxyRow(proxyRow);
    if (idx.isValid())
        emit dataChanged(idx, idx, {Qt::SizeHintRole});
}

int TcxGridGroupModel::detailProxyRow(const QModelIndex& index) const {
    Node* c = container(index);
    return c && c->detail ? c->first : -1;
}

// Example: with group columns [A, B] and proxy A values x, x, y, level 0 makes x (first 0, count
// 2) and y (first 2, count 1), and level 1 splits each by B. Parents are walked in order, so
// leaves_ ends up sorted by first, which the upper_bound lookups rely on.
void TcxGridGroupModel::rebuild() {
    root_ = std::make_unique<Node>();
    leaves_.clear();
    details_.clear();
    const int rows = proxy_->rowCount();
    root_->count = rows;
    if (columns_.empty())
        return;
    // One pass per level over the proxy rows, which are sorted by the group
    // columns: a group ends where its column's value changes.
    const int fresh = proxy_->newProxyRow();
    std::vector<Node*> current{root_.get()};
    for (int level = 0; level < static_cast<int>(columns_.size()); ++level) {
        const int column = columns_[level];
        std::vector<Node*> next;
        for (Node* parentNode : current) {
            Node* open = nullptr;
            const int end = parentNode->first + parentNode->count;
            for (int r = parentNode->first; r < end; ++r) {
                // The new row joins the group of the row before it (the
                // first row's: of the row after it) until it is stored.
                if (r == fresh && open != nullptr) {
                    ++open->count;
                    continue;
                }
                // When the new row starts a range, it takes the value of the row after it. If it
                // is the range's only row, it uses its own value.
                const int from = r == fresh && r + 1 < end ? r + 1 : r;
                const QModelIndex idx = proxy_->index(from, column);
                const QVariant v = idx.data(Qt::EditRole);
                // Values are compared with cxCompareValues on EditRole, so blank cells form one
                // group.
                if (open == nullptr || cxCompareValues(open->value, v) != 0) {
                    auto node = std::make_unique<Node>();
                    node->parent = parentNode;
                    node->row = static_cast<int>(parentNode->groups.size());
                    node->level = level;
                    node->value = v;
                    node->text = idx.data(Qt::DisplayRole).toString();
                    node->first = r;
                    open = node.get();
                    parentNode->groups.push_back(std::move(node));
                    next.push_back(open);
                }
                ++open->count;
            }
        }
        current = std::move(next);
    }
    leaves_ = std::move(current);
}

// The ungrouped case maps directly. Grouped, each proxy row is mapped on its own because
// neighbouring rows may lie in different leaf groups with different parents.
void TcxGridGroupModel::onDataChanged(const QModelIndex& tl, const QModelIndex& br,
                                      const QList<int>& roles) {
    // Values typed into the new row do not move it to another group.
    const int fresh = proxy_->newProxyRow();
    const bool onlyNewRow = fresh >= 0 && tl.row() == fresh && br.row() == fresh;
    for (int column : columns_) {
        if (!onlyNewRow && column >= tl.column() && column <= br.column()) {
            // A group's value changed: its rows may belong elsewhere now.
            beginResetModel();
            rebuild();
            endResetModel();
            return;
        }
    }
    if (columns_.empty()) {
        emit dataChanged(index(tl.row(), tl.column()), index(br.row(), br.column()), roles);
        return;
    }
    for (int r = tl.row(); r <= br.row(); ++r) {
        const QModelIndex a = indexOfProxyRow(r, tl.column());
        if (a.isValid())
            emit dataChanged(a, a.siblingAtColumn(br.column()), roles);
    }
}

// The pointer is the node containing the row, not the row's own node.
TcxGridGroupModel::Node* TcxGridGroupModel::container(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

// An invalid index means the root. A group row's own node is its container's child at that row;
// anything past the children gives nullptr.
TcxGridGroupModel::Node* TcxGridGroupModel::nodeOf(const QModelIndex& groupIndex) const {
    if (!groupIndex.isValid())
        return root_.get();
    Node* c = container(groupIndex);
    if (c == nullptr || groupIndex.row() >= static_cast<int>(c->groups.size()))
        return nullptr;
    return c->groups[groupIndex.row()].get();
}

// Inside a leaf, rows below count are data rows and the row at count is the footer.
TcxGridGroupModel::RowKind TcxGridGroupModel::rowKind(const QModelIndex& index) const {
    Node* c = container(index);
    if (c == nullptr)
        return DataRow;
    if (c->detail)
        return DetailRow;
    if (!c->groups.empty())
        return GroupRow;
    return index.row() < c->count ? DataRow : FooterRow;
}

// Example: in a leaf with first 4, index row 2 is proxy row 6. Group, footer, detail and invalid
// indexes give -1.
int TcxGridGroupModel::proxyRow(const QModelIndex& index) const {
    Node* c = container(index);
    if (c == nullptr || c->detail || !c->groups.empty() || index.row() >= c->count)
        return -1;
    return c->first + index.row();
}

QModelIndex TcxGridGroupModel::indexOfProxyRow(int proxyRow, int column) const {
    if (proxyRow < 0 || proxyRow >= root_->count)
        return {};
    if (columns_.empty())
        return createIndex(proxyRow, column, root_.get());
    auto it = std::upper_bound(leaves_.begin(), leaves_.end(), proxyRow,
                               [](int r, const Node* n) { return r < n->first; });
    if (it == leaves_.begin())
        return {};
    Node* leaf = *(it - 1);
    return createIndex(proxyRow - leaf->first, column, leaf);
}

// Joins the values of the group and its ancestors with a 0x1F separator; the root, at level -1,
// ends the walk.
QString TcxGridGroupModel::groupKey(const QModelIndex& index) const {
    QStringList parts;
    for (Node* n = rowKind(index) == GroupRow ? nodeOf(index) : nullptr; n && n->level >= 0;
         n = n->parent)
        parts.prepend(n->value.toString());
    return parts.join(QChar(0x1F));
}

// Each part is matched by toString against the groups of one level, and the first match is taken.
QModelIndex TcxGridGroupModel::groupByKey(const QString& key) const {
    const QStringList parts = key.split(QChar(0x1F));
    Node* n = root_.get();
    QModelIndex idx;
    for (const QString& part : parts) {
        Node* found = nullptr;
        for (const auto& g : n->groups)
            if (g->value.toString() == part) {
                found = g.get();
                break;
            }
        if (found == nullptr)
            return {};
        // The group's index has the node searched (its parent) as container.
        idx = createIndex(found->row, 0, n);
        n = found;
    }
    return idx;
}

// Anything that is not a group row gives first 0 and count 0.
void TcxGridGroupModel::groupRange(const QModelIndex& index, int* first, int* count) const {
    Node* n = rowKind(index) == GroupRow ? nodeOf(index) : nullptr;
    *first = n ? n->first : 0;
    *count = n ? n->count : 0;
}

QModelIndex TcxGridGroupModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    // A data row's only child is its detail place: row 0 under column 0. Every column of that
    // place shares the detail node.
    if (parent.isValid() && rowKind(parent) == DataRow) {
        Node* place = row == 0 && parent.column() == 0 ? detailNode(proxyRow(parent)) : nullptr;
        return place ? createIndex(0, column, place) : QModelIndex();
    }
    if (parent.isValid() && rowKind(parent) != GroupRow)
        return {};
    Node* n = nodeOf(parent);
    if (n == nullptr || row >= rowCount(parent))
        return {};
    return createIndex(row, column, n);
}

// For a detail node, c->row is the data row within its leaf, so the parent index is that data row.
QModelIndex TcxGridGroupModel::parent(const QModelIndex& child) const {
    Node* c = container(child);
    if (c == nullptr || c == root_.get())
        return {};
    return createIndex(c->row, 0, c->parent);
}

// A data row has one child when details are on. A leaf group also counts its footer row, but the
// ungrouped root gets none.
int TcxGridGroupModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() == 0 && rowKind(parent) == DataRow)
        return detailHeight_ && proxyRow(parent) >= 0 ? 1 : 0;
    if (parent.isValid() && (parent.column() != 0 || rowKind(parent) != GroupRow))
        return 0;
    Node* n = nodeOf(parent);
    if (n == nullptr)
        return 0;
    if (!n->groups.empty())
        return static_cast<int>(n->groups.size());
    return n->count + (footer_ && n != root_.get() ? 1 : 0);
}

int TcxGridGroupModel::columnCount(const QModelIndex&) const {
    return proxy_->columnCount();
}

// A group row shows "caption : value" only in the caption column, in bold. Example: caption "City"
// with text "Oslo" gives "City : Oslo". Footer rows pass the column and the leaf's first and count
// to footer_.
QVariant TcxGridGroupModel::data(const QModelIndex& index, int role) const {
    switch (rowKind(index)) {
    case DataRow: {
        const int r = proxyRow(index);
        return r < 0 ? QVariant() : proxy_->index(r, index.column()).data(role);
    }
    case GroupRow: {
        if (index.column() != captionColumn_)
            return {};
        Node* n = nodeOf(index);
        if (role == Qt::DisplayRole)
            return caption_(columns_[n->level]) + QStringLiteral(" : ") + n->text;
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    case FooterRow: {
        if (role != Qt::DisplayRole || !footer_)
            return {};
        Node* c = container(index);
        return footer_(index.column(), c->first, c->count);
    }
    case DetailRow:
        if (role != Qt::SizeHintRole || !detailHeight_)
            return {};
        return QSize(0, detailHeight_(detailProxyRow(index)));
    }
    return {};
}

// Only data rows can be edited; every other row returns false.
bool TcxGridGroupModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int r = proxyRow(index);
    return r >= 0 && proxy_->setData(proxy_->index(r, index.column()), value, role);
}

// Group rows can be selected; footer and detail rows are only enabled.
Qt::ItemFlags TcxGridGroupModel::flags(const QModelIndex& index) const {
    switch (rowKind(index)) {
    case DataRow: {
        const int r = proxyRow(index);
        return r < 0 ? Qt::NoItemFlags : proxy_->flags(proxy_->index(r, index.column()));
    }
    case GroupRow:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case FooterRow:
    case DetailRow:
        return Qt::ItemIsEnabled;
    }
    return Qt::NoItemFlags;
}

// Headers come from the proxy, so hidden-column blanking applies here too.
QVariant TcxGridGroupModel::headerData(int section, Qt::Orientation o, int role) const {
    return proxy_->headerData(section, o, role);
}
