/* libztkorvela: the Korvela register's protocol.
 *
 * Plain C interface with the C calling convention.  Register functions return
 * 0 for success or a negative result code (ZT_KORVELA_*); socket errors are
 * never result codes: read them with zt_korvela_getlasterror.  Handles and
 * pointers are tested only against null and counts only against zero; such a
 * call does nothing and returns 0.  The pack and unpack functions take the
 * destination first and test no pointer. */
#ifndef ZT_KORVELA_H
#define ZT_KORVELA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZTKORVELA_BUILD)
#define ZTKORVELA_API __attribute__((visibility("default")))
#else
#define ZTKORVELA_API
#endif

/* ---- Result codes ------------------------------------------------------- */

/* ---- Device: open, close, last error ------------------------------------ */

/* ---- Goods, shift summaries, operation log ------------------------------ */

/* ---- Caller-side records ------------------------------------------------ */

/* ---- Record codecs ------------------------------------------------------ */

/* ---- Journal record codecs ---------------------------------------------- */

/* ---- Settings region, fiscal region, device information ----------------- */

/* ---- Direct device commands --------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif
