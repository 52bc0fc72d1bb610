#include "uImportThread.h"

#include <algorithm>
#include <vector>

int ImportThread::Exchange() {
    int rc = 0;
    std::vector<unsigned char> buffer(chunkSize);
    while (!Terminated()) {
        const int room = zt_buf_getfree(FIFO);
        if (room < GOODS_RECORD_SIZE) {
            break;
        }
        const uint32_t count = std::min<uint32_t>(uint32_t(room), chunkSize) / GOODS_RECORD_SIZE;
        if (count == 0) {
            break; // a chunk smaller than a record would never move on
        }
        rc = zt_korvela_read_goods(device, buffer.data(), uint16_t(recordsDone), uint16_t(count));
        if (rc != 0) {
            break;
        }
        // Only whole records were read; never add bytes the register did not send.
        zt_buf_add(FIFO, buffer.data(), int(count * GOODS_RECORD_SIZE));
        recordsDone += count;
        ReportProgress();
        if (cancel || recordsDone >= MAX_GOODS_RECORDS) {
            break;
        }
    }
    return rc;
}
