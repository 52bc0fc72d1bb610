/*
 * Runs one goods transfer on a TransferThread worker and mirrors it in a modal window. Start wires
 * the worker's three callbacks to this window and then starts the transfer. OnConnected reveals
 * "Прервать", OnProgress moves the bar and hands back the flag the button sets, and OnDone stores
 * the result code and ends the dialog. Until OnDone sets done_, a close from the frame and Escape
 * are both refused. The destructor terminates a still-running worker and pumps events until it
 * finishes.
 */
#include "fProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "uExportThread.h"
#include "uImportThread.h"

namespace {
constexpr int kClientWidth = 420;
constexpr int kClientHeight = 116;
constexpr int kButtonPanelHeight = 41;
} // namespace

TFmProgress::TFmProgress(QWidget* owner) : QDialog(owner) {
    setObjectName("FmProgress");
    setFont(QFont("Tahoma", 8));
    setFixedSize(kClientWidth, kClientHeight);

    uiTextPanel = new QLabel(QStringLiteral("Идет подключение к устройству"), this);
    uiTextPanel->setObjectName("uiTextPanel");
    uiTextPanel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    uiTextPanel->setContentsMargins(0, 20, 0, 0);
    uiTextPanel->setGeometry(0, 0, kClientWidth, kClientHeight - kButtonPanelHeight);

    uiProgressBar = new QProgressBar(uiTextPanel);
    uiProgressBar->setObjectName("uiProgressBar");
    uiProgressBar->setGeometry(30, 48, 360, 17);
    uiProgressBar->setTextVisible(false);
    // A 0..0 range shows a busy bar while connecting; Start replaces it with the real maximum.
    uiProgressBar->setRange(0, 0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, kClientHeight - kButtonPanelHeight, kClientWidth, kButtonPanelHeight);

    uiCloseBtn = new QPushButton(QStringLiteral("Прервать"), Panel1);
    uiCloseBtn->setObjectName("uiCloseBtn");
    uiCloseBtn->setGeometry((kClientWidth - 75) / 2, (kButtonPanelHeight - 25) / 2, 75, 25);
    uiCloseBtn->setAutoDefault(false);
    // Hidden until OnConnected, so no cancel can be asked for before the register answers.
    uiCloseBtn->hide();
    connect(uiCloseBtn, &QPushButton::clicked, this, [this] { uiCloseBtnClick(); });
}

TFmProgress::~TFmProgress() {
    if (worker_ && worker_->Started()) {
        // Normally OnDone has run and the worker is on its way out.  Should
        // the window go earlier, keep serving the worker's calls until it ends.
        worker_->Terminate();
        while (!worker_->Finished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // WaitFor is reached only after Finished reports true, so the loop above does the waiting
        // while events are still served.
        worker_->WaitFor();
    }
}

void TFmProgress::StartUpload(const QString& address, uint16_t port, uint32_t chunkSize,
                              ByteFifo fifo) {
    // Only whole records count: a FIFO holding 10 records and part of an 11th gives a maximum of
    // 10.
    const int records = zt_buf_getused(fifo) / GOODS_RECORD_SIZE;
    Start(std::make_unique<ExportThread>(), records, QStringLiteral("Выгрузка данных в ККМ"),
          address, port, chunkSize, fifo);
}

void TFmProgress::StartDownload(const QString& address, uint16_t port, uint32_t chunkSize,
                                ByteFifo fifo) {
    // The number of records to come is not known before the download, so the bar's maximum is
    // MAX_GOODS_RECORDS.
    Start(std::make_unique<ImportThread>(), int(MAX_GOODS_RECORDS),
          QStringLiteral("Загрузка данных из ККМ"), address, port, chunkSize, fifo);
}

void TFmProgress::Start(std::unique_ptr<TransferThread> worker, int maximum, const QString& caption,
                        const QString& address, uint16_t port, uint32_t chunkSize, ByteFifo fifo) {
    address_ = address;
    port_ = port;
    chunkSize_ = chunkSize;
    fifo_ = fifo;
    uiProgressBar->setRange(0, maximum);
    uiProgressBar->setValue(0);
    worker_ = std::move(worker);
    // The callbacks are set before StartTransfer, so no event from the worker finds them empty.
    worker_->OnProgress = [this](uint32_t done, bool& cancel) { OnProgress(done, cancel); };
    worker_->OnDone = [this](int result) { OnDone(result); };
    worker_->OnConnected = [this] { OnConnected(); };
    worker_->StartTransfer(address_, port_, chunkSize_, fifo_);
    setWindowTitle(caption);
}

int TFmProgress::ShowModal() {
    // When OnDone already called done() before the loop started, exec would wait for a second done
    // that never comes, so the stored result is returned instead.
    if (done_) {
        return result();
    }
    return exec();
}

void TFmProgress::OnConnected() {
    uiCloseBtn->show();
    uiTextPanel->setText(QStringLiteral("Идет обмен данными с устройством"));
    // Lets the new text paint and the button appear without waiting for the next progress call.
    QCoreApplication::processEvents();
}

void TFmProgress::OnProgress(uint32_t recordsDone, bool& cancel) {
    uiProgressBar->setValue(int(recordsDone));
    // Lets a click on "Прервать" reach uiCloseBtnClick before the answer.
    QCoreApplication::processEvents();
    cancel = cancel_;
}

void TFmProgress::OnDone(int result) {
    errorCode_ = result;
    done_ = true;
    // The dialog is Accepted whatever the worker returned; callers tell success from failure by
    // ErrorCode and Cancelled.
    done(QDialog::Accepted);
}

void TFmProgress::uiCloseBtnClick() {
    // Only raises the flag. The worker learns of it at its next OnProgress call, which returns the
    // flag through `cancel`.
    cancel_ = true;
}

void TFmProgress::closeEvent(QCloseEvent* event) {
    // The worker still calls this window: a close from the frame must wait for OnDone.
    if (!done_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFmProgress::reject() {
    // Escape does nothing until OnDone has set done_.
    if (done_) {
        QDialog::reject();
    }
}
