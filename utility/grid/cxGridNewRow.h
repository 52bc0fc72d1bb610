// What a grid needs of a source model that shows a record being inserted as
// a row of its own (the new row) before it is stored.  The view, its sort and
// filter proxy and its group rows all ask the source through this one
// interface, so a view over such a source always follows the same rule:
// the new row stays where it was put, whatever the filter, grouping or sort
// say, until the operator leaves it.
#pragma once

#include <QAbstractProxyModel>
#include <Qt>

class TcxNewRowSource {
public:
    // Vertical header data of the source: true on the new row.
    static constexpr int NewRowRole = Qt::UserRole + 2;

    virtual ~TcxNewRowSource() = default;
    // The source row of the new row, -1 when there is none.
    virtual int newRow() const = 0;
    // Whether the operator typed a value into the new row.
    virtual bool newRowModified() const = 0;
    // The operator left the new row: stored when it holds a typed value,
    // dropped when it does not.  Errors of the store are the source's to show.
    virtual void leaveNewRow() = 0;
    // Escape on the new row: dropped only when nothing was typed into it;
    // returns whether it went.
    virtual bool cancelNewRow() = 0;

    // The interface behind a model, also behind proxies between them.
    static TcxNewRowSource* of(const QAbstractItemModel* model) {
        while (model != nullptr) {
            if (auto* s = dynamic_cast<const TcxNewRowSource*>(model))
                return const_cast<TcxNewRowSource*>(s);
            const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model);
            model = proxy ? proxy->sourceModel() : nullptr;
        }
        return nullptr;
    }
    // The row of `model` that shows the new row, -1 when there is none.
    static int newRowIn(const QAbstractItemModel* model) {
        if (model == nullptr)
            return -1;
        if (auto* s = dynamic_cast<const TcxNewRowSource*>(model))
            return s->newRow();
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model);
        if (proxy == nullptr)
            return -1;
        const int inner = newRowIn(proxy->sourceModel());
        if (inner < 0)
            return -1;
        return proxy->mapFromSource(proxy->sourceModel()->index(inner, 0)).row();
    }
};
