// The operation journal window: the documents of one shift as the rows of a
// master view, each expanding to its goods and void lines.  It is filled from
// the operation-log bytes the shift journal read; it never talks to the
// register.
#pragma once

#include "Currency.h"
#include "DataSet.h"

#include <QDateTime>
#include <QDialog>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class QWidget;
class TDataSetModel;
class TcxGridMasterDetailView;

// The date of a journal record (year - 2000, month, day, hour, minute), or an
// invalid QDateTime when the bytes form no valid date and time.  The value is
// the register's wall-clock time as it stands (UTC, so no zone of this
// machine shifts it or finds it in a daylight-saving gap).
QDateTime JournalDateTime(const uint8_t (&bytes)[5]);
// count × unit in double precision, rounded to the nearest 1/10000; no value
// when that lies beyond the currency range.
std::optional<Currency> JournalAmount(uint64_t count, double unit);

class TFmOperLog : public QDialog {
    Q_OBJECT
public:
    static constexpr std::size_t kRecordSize = 32;

    // Runs FormCreate.
    explicit TFmOperLog(QWidget* owner);
    ~TFmOperLog() override;

    TJvMemoryData memOper; // one row per document
    TJvMemoryData memBody; // one row per goods or void line
    TDataSetModel* dsOper;
    TDataSetModel* dsBody;
    TcxGridMasterDetailView* cxGrid1;
    QWidget* uiBottomPanel;

    void FormCreate();
    // Walks the whole 32-byte records of `length` bytes (a shorter tail is
    // ignored) and fills the two tables.
    void ShowOperations(const void* operations, std::size_t length);
    void memOperCalcFields(TDataSet& dataSet);
    void memBodyCalcFields(TDataSet& dataSet);
};
