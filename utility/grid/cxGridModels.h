// The models between a grid view and its source model: a sort/filter proxy
// (several sort keys: the grouped columns first, then the sorted column) and,
// while rows are grouped, a tree model of group rows over the proxy's rows.
#pragma once

#include "cxGridFilter.h"

#include <QAbstractItemModel>
#include <QCollator>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TcxNewRowSource;

struct TcxSortKey {
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
};

class TcxGridDataProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TcxGridDataProxy(QObject* parent = nullptr);
    void setSourceModel(QAbstractItemModel* model) override;

    // Rows are ordered by the keys in turn; no keys keeps the source order.
    void setSortKeys(std::vector<TcxSortKey> keys);
    const std::vector<TcxSortKey>& sortKeys() const { return keys_; }

    // Columns the operator hid (not the grouped ones): the view and the
    // assistive tools that read it get no text of them.
    void setHiddenColumns(std::vector<int> columns);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    void setViewFilter(const TcxViewFilter& filter);
    const TcxViewFilter& viewFilter() const { return filter_; }
    // False when some condition could not be used (that column shows no row).
    bool filterValid() const { return filterValid_; }

    // The source's new row (cxGridNewRow.h), -1 when there is none.  It
    // passes every filter and keeps its place among the sorted rows: just
    // before the row it was inserted before, last when it was appended.
    int newSourceRow() const;
    int newProxyRow() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void beforeSourceDataChanged(const QModelIndex& tl, const QModelIndex& br);
    void afterSourceDataChanged(const QModelIndex& tl, const QModelIndex& br);
    void ensureCache() const;

    std::vector<TcxSortKey> keys_;
    std::vector<int> hidden_;
    TcxViewFilter filter_;
    std::vector<std::pair<int, TcxCompiledColumnFilter>> compiled_;
    bool filterValid_ = true;
    // The sort keys' values per source row, read once per sort rather than
    // twice per comparison; kept in step with the source's changes.
    struct SortValue {
        enum Kind : unsigned char { Blank, Integer, Real, Time, Text, Other } kind = Blank;
        qint64 integer = 0;
        double real = 0;
        std::optional<QCollatorSortKey> text;
        QVariant other; // the value itself, for kinds compared by cxCompareValues
    };
    static int compare(const SortValue& a, const SortValue& b);
    SortValue sortValue(int sourceRow, int column) const;
    QCollator collator_;
    mutable std::vector<std::vector<SortValue>> cache_;
    mutable bool cacheValid_ = false;
    std::vector<QMetaObject::Connection> sourceConnections_;
    // The source set last and its new-row interface (cxGridNewRow.h); the
    // pointer tells when the source went with its interface.
    QPointer<QAbstractItemModel> newRowsOf_;
    const TcxNewRowSource* newRows_ = nullptr;
    bool sourceIsProxy_ = false;
};

// Group rows over a proxy whose rows are already ordered by the group
// columns. Top-level rows are the groups of the first group column; the
// groups of the last column hold the data rows (a contiguous range of proxy
// rows) and, when group footers are on, one footer row at their end.
// Any change of the proxy rebuilds the tree (a model reset).
class TcxGridGroupModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using CaptionFn = std::function<QString(int column)>;
    using FooterFn = std::function<QString(int column, int firstProxyRow, int count)>;

    TcxGridGroupModel(TcxGridDataProxy* proxy, CaptionFn caption, QObject* parent = nullptr);
    ~TcxGridGroupModel() override;

    void setGroupColumns(const std::vector<int>& columns);
    const std::vector<int>& groupColumns() const { return columns_; }
    // nullptr turns group footers off.
    void setGroupFooter(FooterFn footer);
    // The column whose cell of a group row holds the group's text (the first
    // column the view shows; hidden columns would hide it).
    void setCaptionColumn(int column);
    int captionColumn() const { return captionColumn_; }
    // With detail rows on, every data row has one child row: the place of
    // its detail. Its size hint asks `height` with the data row's proxy row.
    void setDetailRows(std::function<int(int proxyRow)> height);
    bool detailRows() const { return bool(detailHeight_); }
    // The detail place of a proxy row ({} without detail rows).
    QModelIndex detailIndexOfProxyRow(int proxyRow) const;
    // Asks the view to measure a detail place again.
    void detailHeightChanged(int proxyRow);

    enum RowKind { DataRow, GroupRow, FooterRow, DetailRow };
    RowKind rowKind(const QModelIndex& index) const;
    // The proxy row of a data row, -1 for group and footer rows.
    int proxyRow(const QModelIndex& index) const;
    // The proxy row whose detail place this is, -1 for other rows.
    int detailProxyRow(const QModelIndex& index) const;
    QModelIndex indexOfProxyRow(int proxyRow, int column) const;
    // A key naming a group row across rebuilds (the values of its path).
    QString groupKey(const QModelIndex& index) const;
    QModelIndex groupByKey(const QString& key) const;
    // The proxy rows under a group row: [first, first + count).
    void groupRange(const QModelIndex& index, int* first, int* count) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& groupIndex) const;
    Node* container(const QModelIndex& index) const;
    Node* detailNode(int proxyRow) const;
    void rebuild();
    void onDataChanged(const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles);

    TcxGridDataProxy* proxy_;
    CaptionFn caption_;
    FooterFn footer_;
    std::vector<int> columns_;
    std::unique_ptr<Node> root_;
    std::vector<Node*> leaves_; // groups holding data rows, in proxy order
    int captionColumn_ = 0;
    std::function<int(int)> detailHeight_;
    // The detail places, made when first asked, dropped on a rebuild.
    mutable std::vector<std::unique_ptr<Node>> details_;
};
