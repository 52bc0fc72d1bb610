// Common body of the goods transfer workers (ExportThread, ImportThread).
//
// A worker owns one register connection for the whole transfer and reaches
// its window only through three callbacks, each run on the GUI thread while
// the worker waits for it to return.  Nothing else is shared between the two
// threads: the stop request is atomic, and the goods FIFO is handed over for
// the worker's lifetime.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "zt/Thread.h"

#include "zt_korvela.h"
#include "ztutils.h"

// Size of one goods record, as packed for the register.
constexpr int GOODS_RECORD_SIZE = 64;
// Records the goods FIFO holds (128000 bytes); record 0 is the register's slot 0.
constexpr uint32_t MAX_GOODS_RECORDS = 2000;
// Bytes moved by one register call: 16 records.
constexpr uint32_t TRANSFER_CHUNK = 1024;

using TConnectedEvent = std::function<void()>;
using TProgressEvent = std::function<void(uint32_t recordsDone, bool& cancel)>;
using TDoneEvent = std::function<void(int result)>;

// Runs a function on the thread of this object (the GUI thread) while the
// calling thread waits.  The call crosses through a named slot and a
// std::mutex so that every hand-over is a visible happens-before edge.
class TGuiCall : public QObject {
    Q_OBJECT
public:
    explicit TGuiCall(QObject* parent = nullptr) : QObject(parent) {}
    void Run(const std::function<void()>& fn);

private:
    Q_INVOKABLE void RunPending();

    std::mutex lock_;
    const std::function<void()>* pending_ = nullptr;
};

class TransferThread : public zt::Thread {
public:
    // Created on the GUI thread, suspended: nothing runs before StartTransfer.
    TransferThread();
    ~TransferThread() override;
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    // Set before StartTransfer; run on the GUI thread.
    TConnectedEvent OnConnected;
    TProgressEvent OnProgress;
    TDoneEvent OnDone;

    // Stores the connection values, the chunk size and the FIFO, then starts
    // the thread.  The FIFO belongs to the worker until OnDone has run.
    void StartTransfer(const QString& address, uint16_t port, uint32_t chunkSize, ByteFifo fifo);

    // True once Execute has returned.  Terminate asks the worker to stop
    // after the register call in flight; WaitFor joins it, and may be called
    // only when Execute cannot be waiting on the GUI thread (after OnDone, or
    // while the GUI thread's events run).
    bool Finished() const { return finished_.load(); }
    // True once StartTransfer has started the thread.
    bool Started() const { return started_.load(); }

protected:
    // The whole transfer: connect, Exchange, disconnect, report done.
    void Execute() override;
    // The register calls of one direction; returns the result code.
    virtual int Exchange() = 0;

    // Runs OnProgress for recordsDone on the GUI thread and keeps its answer.
    void ReportProgress();
    void Synchronize(const std::function<void()>& fn) { gui_.Run(fn); }

    ZtKorvelaHandle device = nullptr;
    ByteFifo FIFO = nullptr;
    uint32_t chunkSize = TRANSFER_CHUNK;
    uint32_t recordsDone = 0;
    int result = 0;
    QByteArray address;
    uint16_t port = 0;
    bool cancel = false;

private:
    TGuiCall gui_;
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
};
