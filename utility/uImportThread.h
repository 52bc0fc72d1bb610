// Goods download worker: reads the register's goods slots into the goods
// FIFO chunk by chunk until the FIFO is full.
#pragma once

#include "uTransferThread.h"

class ImportThread : public TransferThread {
protected:
    int Exchange() override;
};
