// Goods upload and download: the main window packs the table into the goods
// FIFO, a worker moves the FIFO to or from the register while the progress
// window is shown, and the outcome goes to the info panel.
#include "fMain.h"

#include <QLabel>

#include <cmath>
#include <cstring>

#include "Currency.h"
#include "DataSet.h"
#include "Dialogs.h"
#include "cxGrid.h"
#include "fProgress.h"
#include "uParams.h"
#include "uRegisterAction.h"
#include "uTransferThread.h"
#include "zt_korvela.h"
#include "ztutils.h"

namespace {

// What the info panel says after a transfer; a cancel wins over an error code.
QString Outcome(const TFmProgress& progress, const QString& cancelled, const char* errorFormat,
                const QString& completed) {
    if (progress.Cancelled()) {
        return cancelled;
    }
    if (progress.ErrorCode() != 0) {
        return QString::asprintf(errorFormat, progress.ErrorCode());
    }
    return completed;
}

} // namespace

void TFmMain::cmUploadClick() {
    if (!GoodsFifo) {
        return; // said at start: no transfer without the goods FIFO
    }
    if (!ValidateTable()) {
        ShowMessage(QStringLiteral("Есть ошибки!"));
        return;
    }
    // Slot 0 is not a goods record: the rows past what the register's goods
    // region holds would be left out of an upload that still reported success.
    const int maxRows = static_cast<int>(MAX_GOODS_RECORDS) - 1;
    if (uiView->visibleSourceRows().size() > maxRows) {
        ShowMessage(QStringLiteral("В ККМ можно выгрузить не более %1 товаров, а в таблице их "
                                   "больше. Выгрузка отменена.")
                        .arg(maxRows));
        return;
    }
    if (PrepareUpload() == 0) {
        return;
    }
    TFmProgress progress(this);
    progress.StartUpload(DeviceAddress, DeviceConnectPort(), TRANSFER_CHUNK, GoodsFifo);
    progress.ShowModal();
    uiInfoPanel->setText(Outcome(progress, QStringLiteral("Выгрузка данных прервана пользователем"),
                                 "Ошибка %d при выгрузке данных",
                                 QStringLiteral("Выгрузка данных завершена")));
}

int TFmMain::PrepareUpload() {
    RecordCounter = 0;
    zt_buf_discard(GoodsFifo, zt_buf_getused(GoodsFifo));
    // Slot 0 is never a goods record: the register reads it as a free slot.
    unsigned char record[GOODS_RECORD_SIZE];
    std::memset(record, 0xFF, sizeof record);
    zt_buf_add(GoodsFifo, record, GOODS_RECORD_SIZE);
    RecordCounter = 1;

    auto fieldAt = [this](int position) -> const TField* {
        if (position < 0) {
            return nullptr;
        }
        const QString name = uiView->column(position)->fieldName();
        return dsMemTable->FindField(name);
    };
    const TField* intCode = fieldAt(ColIntCode);
    const TField* name = fieldAt(ColName);
    const TField* barcode = fieldAt(ColBarcode);
    const TField* dept = fieldAt(ColDept);
    const TField* price = fieldAt(ColPrice);

    for (int row : uiView->visibleSourceRows()) {
        // Rows past the FIFO's capacity would not be stored anyway.
        if (zt_buf_getfree(GoodsFifo) < GOODS_RECORD_SIZE) {
            break;
        }
        _KorvelaGoods goods;
        std::memset(&goods, 0, sizeof goods);
        goods.NUMBER = static_cast<uint16_t>(RecordCounter);
        QVariant value;
        if (intCode && (value = intCode->ValueAt(row)).isValid()) {
            goods.INTCODE = static_cast<uint32_t>(value.toInt());
        }
        if (name && (value = name->ValueAt(row)).isValid()) {
            // Cut to 31 UTF-16 units before the code page, as uploads always
            // were: a surrogate pair counts two here and gives one byte.
            SetFieldText(goods.NAME, value.toString().left(31));
        }
        if (barcode && (value = barcode->ValueAt(row)).isValid()) {
            SetFieldText(goods.BARCODE, value.toString().left(13));
        }
        if (dept && (value = dept->ValueAt(row)).isValid()) {
            goods.DEPT = static_cast<uint8_t>(value.toInt() & 0xFF);
        }
        if (price && (value = price->ValueAt(row)).isValid()) {
            // Read as a currency value: rounded to 1/10000 (the check passed it).
            Currency amount;
            if (Currency::TryFromDouble(value.toDouble(), amount)) {
                goods.PRICE = amount.ToDouble();
            }
        }
        zt_korvela_pack_goods(record, &goods);
        zt_buf_add(GoodsFifo, record, GOODS_RECORD_SIZE);
        ++RecordCounter;
    }
    return zt_buf_getused(GoodsFifo);
}

void TFmMain::cmDownloadClick() {
    if (!GoodsFifo) {
        return;
    }
    zt_buf_discard(GoodsFifo, zt_buf_getused(GoodsFifo));
    TFmProgress progress(this);
    progress.StartDownload(DeviceAddress, DeviceConnectPort(), TRANSFER_CHUNK, GoodsFifo);
    progress.ShowModal();
    if (zt_buf_getused(GoodsFifo) > 0) {
        LoadDownloaded();
    }
    uiInfoPanel->setText(Outcome(progress, QStringLiteral("Загрузка данных прервана пользователем"),
                                 "Ошибка %d при загрузке данных",
                                 QStringLiteral("Загрузка данных завершена")));
}

void TFmMain::LoadDownloaded() {
    TJvMemoryData& table = *dsMemTable;
    table.DisableControls();
    try {
        table.EmptyTable();
        unsigned char record[GOODS_RECORD_SIZE];
        while (zt_buf_get(GoodsFifo, record, GOODS_RECORD_SIZE, 1) == GOODS_RECORD_SIZE) {
            _KorvelaGoods goods;
            zt_korvela_unpack_goods(&goods, record);
            if (goods.NUMBER == 0 || goods.NUMBER == 0xFFFF) {
                continue;
            }
            table.Append();
            dsMemTableINTCODE->SetAsInteger(static_cast<int32_t>(goods.INTCODE));
            dsMemTableNAME->SetAsString(FieldText(goods.NAME));
            dsMemTableBARCODE->SetAsString(FieldText(goods.BARCODE));
            dsMemTableDEPT->SetAsInteger(goods.DEPT);
            // Whole 1/10000 units, halves to even.  A register price beyond the
            // currency range is kept as it came, so the next check flags it.
            Currency amount;
            if (Currency::TryFromDouble(goods.PRICE, amount)) {
                dsMemTablePRICE->SetAsCurrency(amount);
            } else {
                dsMemTablePRICE->SetAsFloat(goods.PRICE);
            }
            table.Post();
        }
    } catch (...) {
        table.EnableControls();
        throw;
    }
    table.EnableControls();
}
