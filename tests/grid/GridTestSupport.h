// Shared fixture pieces of the grid tests: the application object and a
// small goods-like table.
#pragma once

#include <QApplication>
#include <QStandardItemModel>
#include <QVariant>
#include <memory>
#include <vector>

inline QApplication* gridTestApp() {
    static int argc = 1;
    static char name[] = "grid_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Columns INTCODE (int), NAME (text), DEPT (int), PRICE (double); header
// UserRole is the field name, DisplayRole a caption. A blank QVariant is
// stored as no value.
inline std::unique_ptr<QStandardItemModel>
makeGoodsModel(const std::vector<std::vector<QVariant>>& rows) {
    auto m = std::make_unique<QStandardItemModel>(0, 4);
    const char* fields[] = {"INTCODE", "NAME", "DEPT", "PRICE"};
    const char* captions[] = {"Code", "Name", "Dept", "Price"};
    for (int c = 0; c < 4; ++c) {
        m->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(captions[c]), Qt::DisplayRole);
        m->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(fields[c]), Qt::UserRole);
    }
    for (const auto& row : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : row) {
            auto* it = new QStandardItem;
            if (v.isValid())
                it->setData(v, Qt::EditRole);
            items << it;
        }
        m->appendRow(items);
    }
    return m;
}
