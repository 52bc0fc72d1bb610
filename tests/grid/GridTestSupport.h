// Shared fixture pieces of the grid tests: the application object and a
// small goods-like table.
#pragma once

#include "cxGrid.h"
#include "cxResourceStrings.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTest>
#include <QVariant>
#include <gtest/gtest.h>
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

// Four goods rows: codes 3, 1, 5, 2; departments 2, 1, 2, 3; the last
// row has no price.
inline std::vector<std::vector<QVariant>> basicGoodsRows() {
    return {
        {3, QStringLiteral("Хлеб"), 2, 25.5},
        {1, QStringLiteral("Молоко"), 1, 60.0},
        {5, QStringLiteral("Сыр"), 2, 410.25},
        {2, QStringLiteral("Квас"), 3, QVariant()},
    };
}

// A shown grid over a goods-like table; texts set by a test are put back.
class GridFixture : public ::testing::Test {
protected:
    void showGrid(const std::vector<std::vector<QVariant>>& rows) {
        gridTestApp();
        model = makeGoodsModel(rows);
        grid = std::make_unique<TcxGrid>();
        grid->resize(640, 400);
        view = grid->view();
        view->setModel(model.get());
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    void TearDown() override {
        for (TcxResourceString* rs : cxAllResourceStrings())
            cxSetResourceString(rs, QString());
        for (TcxResourceString* rs : cxExtraResourceStrings())
            cxSetResourceString(rs, QString());
    }

    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<TcxGrid> grid;
    TcxGridTableView* view = nullptr;
};
