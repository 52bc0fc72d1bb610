/*
 * Ignores SIGXFSZ process-wide, so oversized writes fail rather than end it.
 */
#include "ProcessSetup.h"

#include <csignal>

void SetUpProcess() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}
