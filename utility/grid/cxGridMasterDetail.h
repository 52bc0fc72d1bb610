// A master level whose rows expand to a detail level.  The master rows are
// the rows of one source model, shown in a tree with a footer of column
// summaries; an expanded master row shows, under it, a table view
// (TcxGridTableView, with its own header and footer) of the detail model's
// rows whose detail key equals the master row's master key.
#pragma once

#include "cxGrid.h"

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QTreeView;
class TcxMasterTreeModel;

// The detail rows of one master key value.
class TcxDetailKeyFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    TcxDetailKeyFilter(int keyColumn, const QVariant& key, QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int keyColumn_;
    QVariant key_;
};

// Sizes the visible columns in proportion to what they want so that they fill
// the tree's width together; `extra` may ask a column's minimum width.
void cxFitColumns(QTreeView* tree, const std::function<int(int)>& extra);

class TcxGridMasterDetailView : public QWidget {
    Q_OBJECT
public:
    // Called for every detail table view made, before it is shown.
    using DetailSetup = std::function<void(TcxGridTableView&)>;

    explicit TcxGridMasterDetailView(QWidget* parent = nullptr);
    ~TcxGridMasterDetailView() override;

    // The view owns neither model.
    void setMasterModel(QAbstractItemModel* model);
    void setDetailModel(QAbstractItemModel* model);
    // Columns of the key fields, by field name (headerData UserRole, else DisplayRole).
    void setKeyFields(const QString& detailKey, const QString& masterKey);
    void setDetailSetup(DetailSetup setup) { detailSetup_ = std::move(setup); }

    // Master columns and their footer summaries.
    int masterColumnByFieldName(const QString& name) const;
    void setMasterColumnVisible(int column, bool visible);
    void setMasterSummary(int column, TcxSummaryKind kind);
    QString masterFooterText(int column) const;

    void setMasterExpanded(int masterRow, bool expanded);
    bool masterExpanded(int masterRow) const;
    // The detail view of an expanded master row; nullptr when collapsed.
    TcxGridTableView* detailView(int masterRow) const;
    // The detail source rows linked to a master row, in source order.
    QList<int> detailSourceRows(int masterRow) const;

    QTreeView* masterView() const { return tree_; }
    QWidget* masterFooter() const { return footer_; }
    QString noDataText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TcxMasterFooter;
    void fitColumns();
    static int columnByFieldName(const QAbstractItemModel* model, const QString& name);
    QVariant masterKey(int masterRow) const;
    void rebuildDetails();
    void makeDetail(int masterRow);
    void dropDetail(int masterRow);
    int detailHeight(const TcxGridTableView& view) const;

    QPointer<QAbstractItemModel> master_;
    QPointer<QAbstractItemModel> detail_;
    TcxMasterTreeModel* treeModel_ = nullptr;
    QTreeView* tree_ = nullptr;
    QWidget* footer_ = nullptr;
    QString detailKeyName_;
    QString masterKeyName_;
    DetailSetup detailSetup_;
    std::map<int, TcxSummaryKind> summaries_;
    struct Detail {
        QPointer<TcxGridTableView> view;
        // Not a child of the view: a table view must not outlive its model
        // while it is being destroyed, so the filter goes first.
        TcxDetailKeyFilter* filter = nullptr;
    };
    std::map<int, Detail> details_; // by master row
    std::vector<QMetaObject::Connection> detailConnections_;
};
