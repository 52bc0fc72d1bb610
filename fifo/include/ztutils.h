/* libztutils: fixed-capacity byte FIFOs and CRC-32.
 *
 * Plain C interface with the C calling convention.  A ByteFifo is an opaque
 * handle; 0 (NULL) means none.  Every FIFO guards itself with its own lock,
 * so any function may be called from any thread at any time. */
#ifndef ZTUTILS_H
#define ZTUTILS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZTUTILS_BUILD)
#define ZTUTILS_API __attribute__((visibility("default")))
#else
#define ZTUTILS_API
#endif

typedef struct ZtByteFifo *ByteFifo;

/* New empty FIFO of `capacity` bytes, or 0 when it cannot be made (capacity
 * not positive, out of memory).  `mode` is always 1. */
ZTUTILS_API ByteFifo zt_buf_open(int mode, int capacity);

/* Destroys the FIFO; 0 is ignored. */
ZTUTILS_API void zt_buf_close(ByteFifo fifo);

/* Appends up to n bytes of src at the back.  Held bytes are never overwritten:
 * bytes beyond the free room are dropped.  Returns the count stored. */
ZTUTILS_API int zt_buf_add(ByteFifo fifo, const void *src, int n);

/* Moves min(n, held) bytes from the front into dst and returns their count;
 * 0 when the FIFO is empty.  `mode` is always 1. */
ZTUTILS_API int zt_buf_get(ByteFifo fifo, void *dst, int n, int mode);

/* Bytes held. */
ZTUTILS_API int zt_buf_getused(ByteFifo fifo);

/* Capacity minus bytes held. */
ZTUTILS_API int zt_buf_getfree(ByteFifo fifo);

/* Drops min(n, held) bytes from the front; returns their count. */
ZTUTILS_API int zt_buf_discard(ByteFifo fifo, int n);

/* CRC-32 (IEEE 802.3: reflected polynomial 0xEDB88320, initial and final
 * value 0xFFFFFFFF) of `length` bytes. */
ZTUTILS_API uint32_t zt_crc32(const void *data, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif
