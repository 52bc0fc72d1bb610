#include "cxGridMasterDetail.h"

#include <QEvent>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// ---------------------------------------------------------------------------
// The master rows as top-level items, each with one child: the place of its
// detail view.

class TcxMasterTreeModel : public QAbstractItemModel {
public:
    explicit TcxMasterTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

    void setSource(QAbstractItemModel* source) {
        beginResetModel();
        for (const auto& c : connections_)
            disconnect(c);
        connections_.clear();
        source_ = source;
        if (source) {
            // Any change of the master rows rebuilds the tree: the journals
            // fill their tables once, so this stays cheap.
            auto reset = [this] {
                beginResetModel();
                endResetModel();
            };
            connections_ = {
                connect(source, &QAbstractItemModel::modelReset, this, reset),
                connect(source, &QAbstractItemModel::layoutChanged, this, reset),
                connect(source, &QAbstractItemModel::rowsInserted, this, reset),
                connect(source, &QAbstractItemModel::rowsRemoved, this, reset),
                connect(source, &QAbstractItemModel::columnsInserted, this, reset),
                connect(source, &QAbstractItemModel::columnsRemoved, this, reset),
                connect(source, &QAbstractItemModel::dataChanged, this,
                        [this](const QModelIndex& tl, const QModelIndex& br) {
                            emit dataChanged(index(tl.row(), tl.column()),
                                             index(br.row(), br.column()));
                        }),
                connect(source, &QAbstractItemModel::headerDataChanged, this,
                        &QAbstractItemModel::headerDataChanged),
            };
        }
        endResetModel();
    }
    QAbstractItemModel* source() const { return source_; }

    // Height of a master row's detail place.
    void setDetailHeight(int masterRow, int height) {
        heights_[masterRow] = height;
        const QModelIndex child = index(0, 0, index(masterRow, 0));
        emit dataChanged(child, child, {Qt::SizeHintRole});
    }
    static bool isDetail(const QModelIndex& i) { return i.isValid() && i.internalId() != 0; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        if (!hasIndex(row, column, parent))
            return {};
        if (!parent.isValid())
            return createIndex(row, column, quintptr(0));
        return createIndex(row, column, quintptr(parent.row()) + 1);
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!isDetail(child))
            return {};
        return createIndex(int(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        if (!source_)
            return 0;
        if (!parent.isValid())
            return source_->rowCount();
        return isDetail(parent) || parent.column() != 0 ? 0 : 1;
    }
    int columnCount(const QModelIndex& = {}) const override {
        return source_ ? source_->columnCount() : 0;
    }
    QVariant data(const QModelIndex& i, int role) const override {
        if (!source_ || !i.isValid())
            return {};
        if (isDetail(i)) {
            if (role != Qt::SizeHintRole)
                return {};
            const auto h = heights_.find(int(i.internalId() - 1));
            return QSize(0, h == heights_.end() ? 0 : h->second);
        }
        return source_->index(i.row(), i.column()).data(role);
    }
    bool setData(const QModelIndex& i, const QVariant& value, int role) override {
        if (!source_ || !i.isValid() || isDetail(i))
            return false;
        return source_->setData(source_->index(i.row(), i.column()), value, role);
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        if (!source_ || !i.isValid())
            return Qt::NoItemFlags;
        if (isDetail(i))
            return Qt::ItemIsEnabled;
        return source_->flags(source_->index(i.row(), i.column()));
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        return source_ ? source_->headerData(section, o, role) : QVariant();
    }

private:
    QPointer<QAbstractItemModel> source_;
    std::vector<QMetaObject::Connection> connections_;
    std::map<int, int> heights_;
};

// ---------------------------------------------------------------------------
// The footer under the master rows: each column's summary under its header
// section.

class TcxMasterFooter : public QWidget {
public:
    explicit TcxMasterFooter(TcxGridMasterDetailView* view) : QWidget(view), view_(view) {
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        QHeaderView* header = view_->tree_->header();
        const int offset = view_->tree_->viewport()->x();
        for (const auto& [column, kind] : view_->summaries_) {
            if (kind == TcxSummaryKind::None || header->isSectionHidden(column))
                continue;
            const QRect cell(offset + header->sectionViewportPosition(column), 0,
                             header->sectionSize(column), height());
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(cell.adjusted(1, 1, -2, -2));
            p.setPen(palette().color(QPalette::ButtonText));
            const QRect inner = cell.adjusted(4, 0, -4, 0);
            // Cut digits would show another number: elide instead.
            p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter,
                       fontMetrics().elidedText(view_->masterFooterText(column), Qt::ElideRight,
                                                inner.width()));
        }
    }

private:
    TcxGridMasterDetailView* view_;
};

// ---------------------------------------------------------------------------
// The master tree: paints the "no data" text over an empty master level,
// read when painted so a replaced text shows at once.

namespace {

class TcxMasterTree : public QTreeView {
public:
    TcxMasterTree(TcxGridMasterDetailView* view) : QTreeView(view), view_(view) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QTreeView::paintEvent(event);
        if (model() && model()->rowCount() > 0)
            return;
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop,
                   view_->noDataText());
    }

private:
    TcxGridMasterDetailView* view_;
};

} // namespace

// ---------------------------------------------------------------------------

TcxDetailKeyFilter::TcxDetailKeyFilter(int keyColumn, const QVariant& key, QObject* parent)
    : QSortFilterProxyModel(parent), keyColumn_(keyColumn), key_(key) {}

bool TcxDetailKeyFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (keyColumn_ < 0 || !key_.isValid())
        return false;
    const QVariant v = sourceModel()->index(sourceRow, keyColumn_, sourceParent).data(Qt::EditRole);
    return v.isValid() && QVariant::compare(v, key_) == QPartialOrdering::Equivalent;
}

TcxGridMasterDetailView::TcxGridMasterDetailView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    treeModel_ = new TcxMasterTreeModel(this);
    tree_ = new TcxMasterTree(this);
    tree_->setModel(treeModel_);
    tree_->setUniformRowHeights(false);
    tree_->setAllColumnsShowFocus(true);
    tree_->setAlternatingRowColors(true);
    tree_->header()->setStretchLastSection(false);
    // The columns always fit the width.
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree_->viewport()->installEventFilter(this);
    tree_->header()->setMinimumSectionSize(24);
    footer_ = new TcxMasterFooter(this);
    layout->addWidget(tree_, 1);
    layout->addWidget(footer_);
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (!TcxMasterTreeModel::isDetail(i))
            makeDetail(i.row());
    });
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (!TcxMasterTreeModel::isDetail(i))
            dropDetail(i.row());
    });
    connect(tree_->header(), &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
    connect(treeModel_, &QAbstractItemModel::modelReset, this, [this] {
        rebuildDetails();
        fitColumns();
    });
    connect(treeModel_, &QAbstractItemModel::dataChanged, footer_, qOverload<>(&QWidget::update));
}

TcxGridMasterDetailView::~TcxGridMasterDetailView() {
    for (const auto& c : detailConnections_)
        disconnect(c);
    for (auto& [row, detail] : details_)
        delete detail.filter;
}

void TcxGridMasterDetailView::setMasterModel(QAbstractItemModel* model) {
    master_ = model;
    treeModel_->setSource(model);
}

void TcxGridMasterDetailView::setDetailModel(QAbstractItemModel* model) {
    for (const auto& c : detailConnections_)
        disconnect(c);
    detailConnections_.clear();
    detail_ = model;
    if (model) {
        // New or changed detail rows change which rows a detail view holds.
        auto changed = [this] {
            std::vector<int> rows;
            for (const auto& [row, detail] : details_)
                rows.push_back(row);
            for (const int row : rows)
                makeDetail(row);
        };
        detailConnections_ = {
            connect(model, &QAbstractItemModel::modelReset, this, changed),
            connect(model, &QAbstractItemModel::rowsInserted, this, changed),
            connect(model, &QAbstractItemModel::rowsRemoved, this, changed),
        };
    }
    rebuildDetails();
}

void TcxGridMasterDetailView::setKeyFields(const QString& detailKey, const QString& masterKey) {
    detailKeyName_ = detailKey;
    masterKeyName_ = masterKey;
    rebuildDetails();
}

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
    return columnByFieldName(master_, name);
}

void TcxGridMasterDetailView::setMasterSummary(int column, TcxSummaryKind kind) {
    summaries_[column] = kind;
    footer_->update();
}

QString TcxGridMasterDetailView::masterFooterText(int column) const {
    const auto it = summaries_.find(column);
    if (!master_ || it == summaries_.end() || it->second == TcxSummaryKind::None)
        return QString();
    const TcxSummaryKind kind = it->second;
    const QLocale locale;
    double sum = 0;
    double best = 0;
    int count = 0;
    bool integral = true;
    for (int r = 0; r < master_->rowCount(); ++r) {
        const QVariant v = master_->index(r, column).data(Qt::EditRole);
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!v.isValid() || !ok)
            continue;
        integral = integral && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
        if (count == 0 || (kind == TcxSummaryKind::Min ? d < best : d > best))
            best = d;
        sum += d;
        ++count;
    }
    auto number = [&](double d) {
        return integral ? locale.toString(qlonglong(d)) : locale.toString(d, 'f', 2);
    };
    switch (kind) {
    case TcxSummaryKind::Count:
        return locale.toString(count);
    case TcxSummaryKind::Sum:
        return number(sum);
    case TcxSummaryKind::Min:
    case TcxSummaryKind::Max:
        return count ? number(best) : QString();
    case TcxSummaryKind::Average:
        return count ? locale.toString(sum / count, 'f', 2) : QString();
    case TcxSummaryKind::None:
        break;
    }
    return QString();
}

bool TcxGridMasterDetailView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == tree_->viewport())
            fitColumns();
        else if (auto* viewport = qobject_cast<QWidget*>(watched))
            cxFitColumns(qobject_cast<QTreeView*>(viewport->parentWidget()), {});
    }
    return QWidget::eventFilter(watched, event);
}

void TcxGridMasterDetailView::setMasterColumnVisible(int column, bool visible) {
    tree_->setColumnHidden(column, !visible);
    fitColumns();
}

void TcxGridMasterDetailView::fitColumns() {
    // A footer summary needs its width too.
    cxFitColumns(tree_, [this](int column) {
        const QString text = masterFooterText(column);
        return text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(text) + 14;
    });
}

void cxFitColumns(QTreeView* tree, const std::function<int(int)>& extra) {
    // Columns share the width in proportion to what their header and first
    // rows want, so together they fit the view without a horizontal scroll.
    if (!tree)
        return;
    QHeaderView* header = tree->header();
    const int count = header->count();
    // Columns with a minimum (a footer summary) keep it; the others share
    // what is left.
    std::vector<int> wanted(std::size_t(count), 0);
    std::vector<int> least(std::size_t(count), 0);
    int total = 0;
    int reserved = 0;
    for (int c = 0; c < count; ++c) {
        if (header->isSectionHidden(c))
            continue;
        // Values count in full, captions by half: a long caption is cut
        // before a number is.
        const int values = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c);
        wanted[std::size_t(c)] = std::max({values + 8, header->sectionSizeHint(c) / 2, 32});
        least[std::size_t(c)] = extra ? extra(c) : 0;
        if (least[std::size_t(c)] > 0)
            reserved += least[std::size_t(c)];
        else
            total += wanted[std::size_t(c)];
    }
    const int width = tree->viewport()->width();
    if (width <= 0)
        return;
    const int shared = std::max(width - reserved, 0);
    int used = 0;
    int last = -1;
    for (int c = 0; c < count; ++c) {
        if (!wanted[std::size_t(c)])
            continue;
        const int w = least[std::size_t(c)] > 0
                          ? least[std::size_t(c)]
                          : int(qint64(wanted[std::size_t(c)]) * shared / std::max(total, 1));
        header->resizeSection(c, w);
        used += w;
        last = c;
    }
    if (last >= 0)
        header->resizeSection(last, std::max(header->sectionSize(last) + width - used, 0));
    // Index widgets (the detail views) stay inside the width as well.
    const int inner = width - tree->indentation();
    for (QWidget* child : tree->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setMaximumWidth(std::max(inner, 0));
}

QVariant TcxGridMasterDetailView::masterKey(int masterRow) const {
    const int c = columnByFieldName(master_, masterKeyName_);
    return c < 0 ? QVariant() : master_->index(masterRow, c).data(Qt::EditRole);
}

QList<int> TcxGridMasterDetailView::detailSourceRows(int masterRow) const {
    QList<int> rows;
    const int keyColumn = columnByFieldName(detail_, detailKeyName_);
    if (!master_ || masterRow < 0 || masterRow >= master_->rowCount() || keyColumn < 0)
        return rows;
    TcxDetailKeyFilter filter(keyColumn, masterKey(masterRow));
    filter.setSourceModel(detail_);
    for (int r = 0; r < filter.rowCount(); ++r)
        rows << filter.mapToSource(filter.index(r, 0)).row();
    return rows;
}

void TcxGridMasterDetailView::setMasterExpanded(int masterRow, bool expanded) {
    tree_->setExpanded(treeModel_->index(masterRow, 0), expanded);
}

bool TcxGridMasterDetailView::masterExpanded(int masterRow) const {
    return tree_->isExpanded(treeModel_->index(masterRow, 0));
}

TcxGridTableView* TcxGridMasterDetailView::detailView(int masterRow) const {
    const auto it = details_.find(masterRow);
    return it == details_.end() ? nullptr : it->second.view.data();
}

QString TcxGridMasterDetailView::noDataText() const {
    return cxGetResourceString(&scxGridNoDataInfoText);
}

void TcxGridMasterDetailView::rebuildDetails() {
    // The tree was reset: its index widgets are gone with the old rows.
    for (auto& [row, detail] : details_) {
        delete detail.filter;
        delete detail.view.data();
    }
    details_.clear();
    footer_->update();
}

int TcxGridMasterDetailView::detailHeight(const TcxGridTableView& view) const {
    const int line = fontMetrics().height() + 8;
    const int rows = std::max(1, view.model() ? view.model()->rowCount() : 0);
    return line * (std::min(rows, 12) + 2) + 12;
}

void TcxGridMasterDetailView::makeDetail(int masterRow) {
    dropDetail(masterRow);
    const int keyColumn = columnByFieldName(detail_, detailKeyName_);
    const QModelIndex parent = treeModel_->index(masterRow, 0);
    const QModelIndex place = treeModel_->index(0, 0, parent);
    if (!place.isValid())
        return;
    auto* view = new TcxGridTableView;
    auto* filter = new TcxDetailKeyFilter(keyColumn, masterKey(masterRow), this);
    filter->setSourceModel(detail_);
    view->setModel(filter);
    view->setGroupByBoxVisible(false);
    if (detailSetup_)
        detailSetup_(*view);
    tree_->setFirstColumnSpanned(0, parent, true);
    // The tree sizes the row by the widget's own hint: fix it to the rows held.
    view->setFixedHeight(detailHeight(*view));
    if (QTreeView* detailTree = view->treeView()) {
        detailTree->header()->setStretchLastSection(false);
        detailTree->viewport()->installEventFilter(this);
    }
    treeModel_->setDetailHeight(masterRow, view->height());
    tree_->setIndexWidget(place, view);
    details_[masterRow] = {view, filter};
    fitColumns();
}

void TcxGridMasterDetailView::dropDetail(int masterRow) {
    const auto it = details_.find(masterRow);
    if (it == details_.end())
        return;
    delete it->second.filter;
    const QModelIndex place = treeModel_->index(0, 0, treeModel_->index(masterRow, 0));
    if (place.isValid() && tree_->indexWidget(place) == it->second.view)
        tree_->setIndexWidget(place, nullptr); // deletes the view later
    else
        delete it->second.view.data();
    details_.erase(it);
}
