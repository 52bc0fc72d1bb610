// A main window with its goods table, made fresh for every test, and helpers
// to put rows into the table and read them back.
#pragma once

#include "DataSet.h"
#include "cxGrid.h"
#include "fMain.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class GoodsWindow {
public:
    GoodsWindow() { window = std::make_unique<TFmMain>(); }

    TJvMemoryData& table() { return *window->dsMemTable; }

    // Appends a row as the CSV load and the download do: values stored as
    // they are, without the entry filters.  Order: INTCODE, NAME, BARCODE,
    // DEPT, PRICE; an invalid QVariant is no value.
    void AddRow(const QVariantList& values) { table().AppendRecord(values); }

    QVariant Value(int row, const char* field) { return table().FieldByName(field)->ValueAt(row); }
    int Valid(int row) { return Value(row, "VALID").toInt(); }

    std::unique_ptr<TFmMain> window;
};
