/*
 * Runs one goods transfer on a worker thread. StartTransfer stores the connection values and the
 * FIFO and starts the thread; Execute opens the connection, calls the subclass's Exchange, closes
 * and reports. Each callback crosses to the GUI thread through TGuiCall, which blocks the worker
 * until the callback has run.
 */
#include "uTransferThread.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <thread>

#include "CodePage1251.h"
#include "uRegisterAction.h"

// On the GUI thread itself fn runs directly, because a blocking queued call to its own thread
// would deadlock. Otherwise pending_ may point at the caller's fn, since the caller stays blocked
// until RunPending has returned.
void TGuiCall::Run(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        pending_ = &fn;
    }
    QMetaObject::invokeMethod(this, "RunPending", Qt::BlockingQueuedConnection);
    // Taking the lock once more makes what the GUI thread wrote visible here.
    std::lock_guard<std::mutex> guard(lock_);
    pending_ = nullptr;
}

void TGuiCall::RunPending() {
    std::lock_guard<std::mutex> guard(lock_);
    if (pending_) {
        (*pending_)();
    }
}

TransferThread::TransferThread() = default;

TransferThread::~TransferThread() {
    Terminate();
    WaitFor();
}

void TransferThread::StartTransfer(const QString& addressText, uint16_t devicePort, uint32_t chunk,
                                   ByteFifo fifo) {
    address = ToAnsi(addressText);
    port = devicePort;
    chunkSize = chunk;
    FIFO = fifo;
    Start();
    started_.store(true);
}

void TransferThread::Execute() {
    result = 0;
    // An empty QByteArray still yields "" here, never a null pointer.
    device = zt_korvela_open(address.constData(), port);
    result = DeviceOpenError(device);
    if (result != 0) {
        zt_korvela_close(device);
        device = nullptr;
    } else {
        Synchronize([this] {
            if (OnConnected) {
                OnConnected();
            }
        });
        result = Exchange();
        zt_korvela_close(device);
        device = nullptr;
        // Gives the register time to settle before the next connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The code is captured by value, so the GUI callback reads a copy instead of the worker's
    // field.
    const int code = result;
    Synchronize([this, code] {
        if (OnDone) {
            OnDone(code);
        }
    });
    // Set only after OnDone has returned, so a true Finished means the worker will call into the
    // GUI thread no more.
    finished_.store(true);
}

void TransferThread::ReportProgress() {
    bool answer = false;
    const uint32_t done = recordsDone;
    Synchronize([this, done, &answer] {
        if (OnProgress) {
            OnProgress(done, answer);
        }
    });
    // answer stays false when no OnProgress is set, so the transfer then never cancels.
    cancel = answer;
}
