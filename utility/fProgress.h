// Progress window of the goods transfer.  It starts the worker, shows the
// records done and offers "Прервать" once the register is connected.  It
// cannot be closed while its worker runs; OnDone closes it.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

#include "ztutils.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class TransferThread;

class TFmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TFmProgress(QWidget* owner);
    // Waits for the worker; it has ended, or ends at once, after OnDone.
    ~TFmProgress() override;

    void StartUpload(const QString& address, uint16_t port, uint32_t chunkSize, ByteFifo fifo);
    void StartDownload(const QString& address, uint16_t port, uint32_t chunkSize, ByteFifo fifo);

    // Modal loop until OnDone; returns at once when OnDone already ran.
    int ShowModal();

    // Worker callbacks, run on the GUI thread.
    void OnConnected();
    void OnProgress(uint32_t recordsDone, bool& cancel);
    void OnDone(int result);

    int ErrorCode() const { return errorCode_; }
    bool Cancelled() const { return cancel_; }

    QLabel* uiTextPanel = nullptr;
    QProgressBar* uiProgressBar = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* uiCloseBtn = nullptr;

    // Escape: refused while the worker runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void uiCloseBtnClick();
    void Start(std::unique_ptr<TransferThread> worker, int maximum, const QString& caption,
               const QString& address, uint16_t port, uint32_t chunkSize, ByteFifo fifo);

    QString address_;
    uint16_t port_ = 0;
    ByteFifo fifo_ = nullptr;
    uint32_t chunkSize_ = 0;
    int errorCode_ = 0;
    bool cancel_ = false;
    bool done_ = false;
    std::unique_ptr<TransferThread> worker_;
};
