/*
 * Uploads goods to the register: erases its goods first, then drains the FIFO in chunks of at most
 * chunkSize bytes, writing each chunk's records starting at slot recordsDone. The loop ends on a
 * nonzero code, an empty FIFO, termination, cancel or MAX_GOODS_RECORDS, and returns the last
 * code.
 */
#include "uExportThread.h"

#include <algorithm>
#include <vector>

int ExportThread::Exchange() {
    int rc = zt_korvela_erase_goods(device);
    if (rc != 0) {
        // A failed erase returns before anything leaves the FIFO.
        return rc;
    }
    std::vector<unsigned char> buffer(chunkSize);
    while (!Terminated()) {
        const int held = zt_buf_getused(FIFO);
        if (held <= 0) {
            break;
        }
        // With 1000 bytes held and chunkSize 512, 512 bytes are taken.
        const int wanted = static_cast<int>(std::min<uint32_t>(uint32_t(held), chunkSize));
        const int got = zt_buf_get(FIFO, buffer.data(), wanted, 1);
        const uint32_t count = uint32_t(got) / GOODS_RECORD_SIZE;
        // The chunk's records have left the FIFO whatever the write gives.
        rc = zt_korvela_write_goods(device, buffer.data(), uint16_t(recordsDone), uint16_t(count));
        if (rc != 0) {
            break;
        }
        recordsDone += count;
        ReportProgress();
        if (cancel || recordsDone >= MAX_GOODS_RECORDS) {
            break;
        }
    }
    return rc;
}
