// Goods upload worker: erases the register's goods, then writes the goods
// FIFO to it chunk by chunk, slot 0 first.
#pragma once

#include "uTransferThread.h"

class ExportThread : public TransferThread {
protected:
    int Exchange() override;
};
