// The shift journal window: one card per shift summary read from the
// register; a double-click on a card reads that shift's operations and shows
// them in the operation journal window.
#pragma once

#include "DataSet.h"

#include <zt_korvela.h>

#include <QDialog>

#include <cstddef>
#include <cstdint>
#include <map>

class QWidget;
class TDataSetModel;
class TcxGridCardView;

class TFmShiftLog : public QDialog {
    Q_OBJECT
public:
    static constexpr std::size_t kSummarySize = 162;
    // The cards show the summaries of the first 64 blocks of the shift region.
    static constexpr int kShownSlots = 64;
    // The summary read writes one summary per block of the region, and the
    // memory map gives a region at most 65535 blocks: a buffer this large
    // holds any region the register can describe.
    static constexpr std::size_t kSummaryBufferSize = 65535 * kSummarySize;
    // No operation-log region can be longer than 65535 blocks of 256 bytes.
    static constexpr uint32_t kMaxOperLogLength = 65535u * 256u;

    // Runs FormCreate.
    explicit TFmShiftLog(QWidget* owner);
    ~TFmShiftLog() override;

    TJvMemoryData memLog;
    TDataSetModel* dsLog;
    TcxGridCardView* uiLogView; // the grid cxGrid1's card view
    QWidget* uiBottomPanel;

    // Shift number -> its summary (the later slot wins for a repeated number).
    std::map<int, _KorvelaSummary> Summaries;

    void FormCreate();
    void FormDestroy();
    // Fills the cards from the first kShownSlots slots of a summary buffer of
    // at least kShownSlots × 162 bytes.
    void ShowSummaries(const void* buffer);
    void uiLogViewDblClick();
    void OpenShift(int shift);
    // One register action: reads `length` bytes of the operation log from
    // byte `start`; shows its message and returns false on failure.
    bool ReadOperLog(void* buffer, uint32_t start, uint32_t length);
};
