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

#define ZT_KORVELA_OK 0
/* A block-data reply that passed the reply check announces another block
 * count than was asked for, or does not carry the asked blocks at all. */
#define ZT_KORVELA_ERR_BLOCK_COUNT (-1)
/* The region the operation needs has no blocks in the register's memory map
 * (also after a memory-map read that failed at open). */
#define ZT_KORVELA_ERR_NO_REGION (-3)
/* The records asked for do not lie inside their region; a goods code above
 * 99999 when packing a goods record. */
#define ZT_KORVELA_ERR_RANGE (-4)
/* Reply shorter than 16 bytes, or no reply at all. */
#define ZT_KORVELA_ERR_SHORT_REPLY (-21)
/* Reply does not begin with the frame magic. */
#define ZT_KORVELA_ERR_BAD_MAGIC (-22)
/* Length field does not match the reply's size (also a reply cut short). */
#define ZT_KORVELA_ERR_BAD_LENGTH (-23)
/* CRC-32 of the reply's payload does not match. */
#define ZT_KORVELA_ERR_BAD_CRC (-24)
/* The register answered with a non-zero status. */
#define ZT_KORVELA_ERR_DEVICE_STATUS (-25)
/* Block-data reply whose data length is not its block count x 256, or which
 * carries fewer bytes than the blocks asked for. */
#define ZT_KORVELA_ERR_DATA_LENGTH (-26)

/* Name of a result code, for tests and logs; "unknown" for other values. */
static inline const char *zt_korvela_result_name(int code)
{
    switch (code) {
    case ZT_KORVELA_OK: return "OK";
    case ZT_KORVELA_ERR_BLOCK_COUNT: return "ERR_BLOCK_COUNT";
    case ZT_KORVELA_ERR_NO_REGION: return "ERR_NO_REGION";
    case ZT_KORVELA_ERR_RANGE: return "ERR_RANGE";
    case ZT_KORVELA_ERR_SHORT_REPLY: return "ERR_SHORT_REPLY";
    case ZT_KORVELA_ERR_BAD_MAGIC: return "ERR_BAD_MAGIC";
    case ZT_KORVELA_ERR_BAD_LENGTH: return "ERR_BAD_LENGTH";
    case ZT_KORVELA_ERR_BAD_CRC: return "ERR_BAD_CRC";
    case ZT_KORVELA_ERR_DEVICE_STATUS: return "ERR_DEVICE_STATUS";
    case ZT_KORVELA_ERR_DATA_LENGTH: return "ERR_DATA_LENGTH";
    default: return "unknown";
    }
}

/* ---- Device: open, close, last error ------------------------------------ */

/* An opened register: its connection, its memory map and a reply buffer.
 * A handle is used by one thread at a time. */
typedef struct ZtKorvelaDevice *ZtKorvelaHandle;

/* Connects to the register at host (dotted IPv4 text or a host name) and
 * port and reads its memory map.  Never returns null: also when the
 * connection failed a handle comes back, and zt_korvela_getlasterror tells
 * (0 = connected).  Close it with zt_korvela_close in every case.  A failed
 * memory-map read is not reported here; region functions then return
 * ZT_KORVELA_ERR_NO_REGION. */
ZTKORVELA_API ZtKorvelaHandle zt_korvela_open(const char *host, uint16_t port);

/* Closes the connection and frees the handle; null is ignored. */
ZTKORVELA_API void zt_korvela_close(ZtKorvelaHandle device);

/* Socket error of the connection in Windows Sockets numbering (10061
 * refused, 10060 timed out, ...); 0 = connected, and 0 for null. */
ZTKORVELA_API int zt_korvela_getlasterror(ZtKorvelaHandle device);

/* ---- Goods, shift summaries, operation log ------------------------------ */

/* Records cross these functions in their packed register form.  Each returns
 * ZT_KORVELA_OK or a result code; ZT_KORVELA_ERR_NO_REGION and
 * ZT_KORVELA_ERR_RANGE come before anything is sent.  Block reads and writes
 * are retried (up to nine attempts) only when no reply or too short a reply
 * came; the erase waits for its reply without a time limit of its own and
 * ends when the connection is lost. */

/* Reads count goods records (64 bytes each) from record index first into
 * dst (count x 64 bytes).  Refused (0) for null device or dst, or count 0.
 * On failure dst holds the records of the commands that succeeded before. */
ZTKORVELA_API int zt_korvela_read_goods(ZtKorvelaHandle device, void *dst, uint16_t first,
                                        uint16_t count);

/* Writes count goods records (count x 64 bytes of src) from record index
 * first.  Records that share a block with the range but lie outside it keep
 * their values.  Refused (0) for null device or src, or count 0.  On failure
 * the blocks written before stay written. */
ZTKORVELA_API int zt_korvela_write_goods(ZtKorvelaHandle device, const void *src, uint16_t first,
                                         uint16_t count);

/* Erases the whole goods region in one command.  Refused (0) for null. */
ZTKORVELA_API int zt_korvela_erase_goods(ZtKorvelaHandle device);

/* Reads every shift summary: 162 bytes per block of the shift region, back
 * to back into dst, which must hold 162 x the region's block count bytes.
 * Refused (0) for null device or dst. */
ZTKORVELA_API int zt_korvela_read_summary(ZtKorvelaHandle device, void *dst);

/* Reads the operation-log records (32 bytes each) that lie at byte offset
 * and length within the region, both rounded down to whole records, into
 * dst ((length / 32) x 32 bytes).  Refused (0) for null device or dst, or
 * length 0. */
ZTKORVELA_API int zt_korvela_read_operlog(ZtKorvelaHandle device, void *dst, uint32_t offset,
                                          uint32_t length);

/* ---- Caller-side records ------------------------------------------------ */

/* ---- Record codecs ------------------------------------------------------ */

/* ---- Journal record codecs ---------------------------------------------- */

/* ---- Settings region, fiscal region, device information ----------------- */

/* ---- Direct device commands --------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif
