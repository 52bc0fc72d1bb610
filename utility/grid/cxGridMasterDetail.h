// A master level whose rows expand to a detail level.  The master level is a
// table view of the grid (sorting, filtering, grouping, footers, menus and
// data options as any table view); an expanded master row shows, under it, a
// table view of the detail model's rows whose detail key equals the master
// row's master key.  A detail follows its master row's key when it changes.
#pragma once

#include "cxGrid.h"

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QWidget>

#include <functional>

// The detail rows of one master key value.
class TcxDetailKeyFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    TcxDetailKeyFilter(int keyColumn, const QVariant& key, QObject* parent = nullptr);
    const QVariant& key() const { return key_; }
    void setKey(const QVariant& key);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int keyColumn_;
    QVariant key_;
};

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

    // Master columns and their footer summaries (shorthands for the master view's).
    int masterColumnByFieldName(const QString& name) const;
    void setMasterColumnVisible(int column, bool visible);
    void setMasterSummary(int column, TcxSummaryKind kind);
    QString masterFooterText(int column) const;

    // Master rows are rows of the master model.
    void setMasterExpanded(int masterRow, bool expanded);
    bool masterExpanded(int masterRow) const;
    // The detail view of an expanded master row; nullptr when collapsed.
    TcxGridTableView* detailView(int masterRow) const;
    // The detail source rows linked to a master row, in source order.
    QList<int> detailSourceRows(int masterRow) const;

    TcxGridTableView* masterView() const { return master_; }
    QString noDataText() const;

private:
    static int columnByFieldName(const QAbstractItemModel* model, const QString& name);
    QVariant masterKey(int masterRow) const;
    QWidget* makeDetail(int masterRow);
    void masterDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void rebuildDetails();

    TcxGridTableView* master_ = nullptr;
    QPointer<QAbstractItemModel> detail_;
    QString detailKeyName_;
    QString masterKeyName_;
    DetailSetup detailSetup_;
    QMetaObject::Connection masterConnection_;
};
