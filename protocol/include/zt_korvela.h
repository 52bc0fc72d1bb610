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
 * count than was asked for. */
#define ZT_KORVELA_ERR_BLOCK_COUNT (-1)
/* The region the operation needs has no blocks in the register's memory map
 * (also after a memory-map read that failed at open). */
#define ZT_KORVELA_ERR_NO_REGION (-3)
/* The records asked for do not lie inside their region; a goods code above
 * 99999 when packing a goods record. */
#define ZT_KORVELA_ERR_RANGE (-4)
/* Reply shorter than 16 bytes, or no reply at all (also when the request
 * could not be built for want of memory: nothing was sent then). */
#define ZT_KORVELA_ERR_SHORT_REPLY (-21)
/* Reply does not begin with the frame magic. */
#define ZT_KORVELA_ERR_BAD_MAGIC (-22)
/* Length field does not match the reply's size (also a reply whose rest did
 * not come within its time-out). */
#define ZT_KORVELA_ERR_BAD_LENGTH (-23)
/* CRC-32 of the reply's payload does not match. */
#define ZT_KORVELA_ERR_BAD_CRC (-24)
/* The register answered with a non-zero status. */
#define ZT_KORVELA_ERR_DEVICE_STATUS (-25)
/* Block-data reply whose data length is not its block count x 256, or a
 * reply that passed the check without carrying the asked blocks after one
 * parameter (another command, another parameter count, too few bytes). */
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
 * A handle is used by one thread at a time, and zt_korvela_close must not be
 * called while another thread is inside a call on the same handle.
 *
 * Every reply is its own request's: after a request whose reply did not come
 * as one whole frame in time (nothing, a frame cut short, bytes that are no
 * frame, bytes behind the frame), or when bytes nobody asked for wait before
 * a request, the device connects afresh before it sends the next request, so
 * a late reply is never taken for a later one.  That reconnect counts against
 * the request's time-out; when it fails the connection is lost, the call
 * gives ZT_KORVELA_ERR_SHORT_REPLY (a block read or write first uses up its
 * attempts and their sleeps) and zt_korvela_getlasterror tells why.
 *
 * The protocol carries no request number: a register that answers one
 * request twice, the second frame arriving after the next request went out,
 * cannot be told from a true reply, and that frame is taken as the next
 * request's reply.  Nor can a request be called back: one the register
 * already took on a connection given up on may still be carried out, even
 * after a later request (a write retried on the new connection, then another
 * write to the same records, can leave the first one's data).  Nothing of a
 * request still queued on this side goes out after the reconnect: the old
 * connection is ended with a reset. */
typedef struct ZtKorvelaDevice *ZtKorvelaHandle;

/* Connects to the register at host (dotted IPv4 text or a host name) and
 * port and reads its memory map.  Also when the connection failed a handle
 * comes back, and zt_korvela_getlasterror tells (0 = connected); null only
 * when memory ran out.  Close it with zt_korvela_close in every case.  A failed
 * memory-map read is not reported here; region functions then return
 * ZT_KORVELA_ERR_NO_REGION. */
ZTKORVELA_API ZtKorvelaHandle zt_korvela_open(const char *host, uint16_t port);

/* Closes the connection and frees the handle; null is ignored.  Returns
 * promptly in every state of the connection. */
ZTKORVELA_API void zt_korvela_close(ZtKorvelaHandle device);

/* Socket error of the connection in Windows Sockets numbering (10061
 * refused, 10060 timed out, ...); 0 = connected, and 0 for null.  Once the
 * connection has ended the error stays until a reconnect succeeds: 10054
 * when the register closed or reset it, the connect's error when a reconnect
 * failed. */
ZTKORVELA_API int zt_korvela_getlasterror(ZtKorvelaHandle device);

/* ---- Goods, shift summaries, operation log ------------------------------ */

/* Records cross these functions in their packed register form.  Each returns
 * ZT_KORVELA_OK or a result code; ZT_KORVELA_ERR_NO_REGION and
 * ZT_KORVELA_ERR_RANGE come before anything is sent.  Block reads and writes
 * are retried (up to nine attempts) only when no reply or too short a reply
 * came; the erase waits for its reply as long as an erase may take: it ends
 * when the connection is lost, and gives ZT_KORVELA_ERR_SHORT_REPLY when a
 * register that keeps the connection has not answered after 60 s plus 100 ms
 * for each block of the region. */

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

/* Records that callers fill and read.  Natural alignment; the UNUSED_* members
 * stand where the alignment leaves a gap, so every byte has a name.  Offsets
 * are part of the interface between the libraries and the program.  Texts are
 * 8-bit bytes in the ANSI code page, NUL-padded in their fixed-width fields. */

/* One goods record, 64 bytes.  NUMBER 0 and 0xFFFF mark a free record. */
typedef struct _KorvelaGoods {
    uint16_t NUMBER;     /* 0: record number, counted from 1 */
    uint8_t UNUSED_2[2]; /* 2 */
    uint32_t INTCODE;    /* 4: internal code, 0..99999 */
    char NAME[32];       /* 8: at most 31 bytes */
    char BARCODE[14];    /* 40: decimal digits, at most 13 */
    uint8_t DEPT;        /* 54: department number */
    uint8_t UNUSED_55;   /* 55 */
    double PRICE;        /* 56: price in currency units */
} _KorvelaGoods;

/* One cashier, 36 bytes.  NUMBER 0 marks a free record. */
typedef struct _KorvelaUser {
    uint8_t NUMBER;    /* 0 */
    uint8_t AUX;       /* 1: carried unchanged */
    char BARCODE[14];  /* 2: up to 12 stored digits, after unpack with their check digit */
    uint8_t FLAGS;     /* 16: carried unchanged */
    char NAME[15];     /* 17: at most 14 bytes */
    uint32_t PASSWORD; /* 32: carried unchanged */
} _KorvelaUser;

/* Organisation data, 235 bytes.  The fields are byte ranges copied whole:
 * neither side guarantees a NUL inside them. */
typedef struct _KorvelaOrgInfo {
    char INN[13];       /* 0: taxpayer number */
    char ORG_NAME[111]; /* 13 */
    char ORG_ADDR[111]; /* 124 */
} _KorvelaOrgInfo;

/* One department, 16 bytes; the register keeps the same image. */
typedef struct _KorvelaDept {
    uint8_t NUMBER; /* 0 */
    char NAME[13];  /* 1: at most 12 bytes, byte 13 always NUL */
    uint8_t TAX_ID; /* 14: 1-based tax position, 0 for none */
    uint8_t DIGITS; /* 15: carried unchanged */
} _KorvelaDept;

/* One tax, 26 bytes. */
typedef struct _KorvelaTax {
    uint8_t NUMBER;    /* 0 */
    char NAME[20];     /* 1: at most 19 bytes */
    uint8_t UNUSED_21; /* 21 */
    uint16_t RATE;     /* 22: 1/100 percent */
    uint8_t INCLUSIVE; /* 24: 1 when included in the price */
    uint8_t UNUSED_25; /* 25 */
} _KorvelaTax;

/* Sales limits, 40 bytes.  Amounts count 1/10000 units. */
typedef struct _KorvelaLimits {
    uint8_t DEPT_COUNT;   /* 0: departments in use */
    uint8_t DEFAULT_DEPT; /* 1 */
    uint8_t UNUSED_2[6];  /* 2 */
    uint64_t MAX_PRICE;   /* 8 */
    uint64_t MAX_DEPOSIT; /* 16 */
    uint64_t MAX_QUANT;   /* 24 */
    uint32_t FLAGS;       /* 32: carried unchanged */
    uint8_t UNUSED_36[4]; /* 36 */
} _KorvelaLimits;

/* The register's network settings, 16 bytes, each address as four bytes in
 * network byte order; the register keeps the same image. */
typedef struct _KorvelaNetwork {
    uint32_t IP_ADDR;    /* 0 */
    uint32_t NET_MASK;   /* 4 */
    uint32_t GATEWAY;    /* 8 */
    uint32_t DNS_SERVER; /* 12 */
} _KorvelaNetwork;

/* The fiscal record, 60 bytes of the register's own meaning, carried
 * unchanged except for the text: on the register it is padded with spaces to
 * 16 characters, here it ends at its first NUL. */
typedef struct _KorvelaFiscal {
    uint8_t BYTE_0;          /* 0 */
    uint8_t BYTES_1_3[3];    /* 1 */
    uint8_t BYTES_4_5[2];    /* 4 */
    uint8_t BYTES_6_26[21];  /* 6 */
    uint8_t BYTES_27_39[13]; /* 27 */
    char TEXT_40_56[17];     /* 40 */
    uint8_t BYTE_57;         /* 57 */
    uint8_t BYTE_58;         /* 58 */
    uint8_t BYTE_59;         /* 59 */
} _KorvelaFiscal;

/* The cashier setting, 2 bytes, moved raw. */
typedef struct _KorvelaUserCfg {
    uint8_t AUTOSTART_USER; /* 0: cashier logged in at start, 0 for none */
    uint8_t AUX;            /* 1: carried unchanged */
} _KorvelaUserCfg;

/* The receipt header or footer block, 256 bytes, moved raw. */
typedef struct _KorvelaTextBlock {
    char TEXT[256];
} _KorvelaTextBlock;

/* The register's identification, 18 bytes. */
typedef struct _KorvelaInfo {
    char DEVICE_TEXT[13]; /* 0: 12 bytes and a NUL */
    uint8_t VERSION_HI;   /* 13: high byte of the version word */
    uint16_t VERSION_LO;  /* 14: low byte of the version word */
    uint16_t RESERVED;    /* 16: always 0 */
} _KorvelaInfo;

/* One shift summary, 136 bytes.  Dates are five bytes: year - 2000, month,
 * day, hour, minute.  Amounts are not scaled.  The unpack writes only the
 * named fields: the UNUSED_* bytes keep what the caller's record held. */
typedef struct _KorvelaSummary {
    uint32_t SHIFT_ID;     /* 0 */
    uint8_t START_DATE[5]; /* 4 */
    uint8_t CLOSE_DATE[5]; /* 9 */
    uint8_t UNUSED_14[2];  /* 14 */
    uint32_t OPLOG_START;  /* 16: byte offset in the operation log */
    uint32_t OPLOG_END;    /* 20 */
    uint64_t PAID_CASH;    /* 24 */
    uint64_t PAID_CREDIT;  /* 32 */
    uint64_t RET_CASH;     /* 40 */
    uint64_t RET_CREDIT;   /* 48 */
    uint16_t N_RET;        /* 56 */
    uint8_t UNUSED_58[2];  /* 58 */
    uint16_t N_SALES;      /* 60 */
    uint8_t UNUSED_62[2];  /* 62 */
    uint32_t S_SALES;      /* 64 */
    uint16_t N_DISC;       /* 68 */
    uint8_t UNUSED_70[2];  /* 70 */
    uint32_t S_DISC;       /* 72 */
    uint16_t N_EXTRA;      /* 76 */
    uint8_t UNUSED_78[2];  /* 78 */
    uint32_t S_EXTRA;      /* 80 */
    uint16_t N_STORNO;     /* 84 */
    uint8_t UNUSED_86[2];  /* 86 */
    uint32_t S_STORNO;     /* 88 */
    uint16_t N_WITHDRAW;   /* 92 */
    uint8_t UNUSED_94[2];  /* 94 */
    uint32_t S_WITHDRAW;   /* 96 */
    uint16_t N_DEPOSIT;    /* 100 */
    uint8_t UNUSED_102[2]; /* 102 */
    uint32_t S_DEPOSIT;    /* 104 */
    uint16_t N_CORR_SALES; /* 108 */
    uint8_t UNUSED_110[2]; /* 110 */
    uint32_t S_CORR_SALES; /* 112 */
    uint16_t N_CORR_RETN;  /* 116 */
    uint8_t UNUSED_118[2]; /* 118 */
    uint32_t S_CORR_RETN;  /* 120 */
    uint16_t N_CANCEL;     /* 124 */
    uint16_t N_DOC;        /* 126 */
    uint64_t TOTAL_CASH;   /* 128 */
} _KorvelaSummary;

/* One document of the operation log, 56 bytes; UNUSED_* bytes are not written. */
typedef struct _KorvelaOperHeader {
    uint8_t TYPE_ID;      /* 0 */
    uint8_t I_COUNT;      /* 1: items of the document */
    uint8_t DATE_TIME[5]; /* 2: year - 2000, month, day, hour, minute */
    uint8_t UNUSED_7;     /* 7 */
    uint16_t G_NUMBER;    /* 8 */
    uint16_t D_NUMBER;    /* 10 */
    uint16_t HDR_AUX;     /* 12: carried unchanged */
    uint8_t UNUSED_14[2]; /* 14 */
    uint64_t CASH;        /* 16 */
    uint64_t CREDIT;      /* 24 */
    int64_t DISC_PCT;     /* 32 */
    int64_t DISCOUNT;     /* 40 */
    uint8_t USER_ID;      /* 48: cashier number */
    uint8_t UNUSED_49[7]; /* 49 */
} _KorvelaOperHeader;

/* One item of a document of the operation log, 56 bytes. */
typedef struct _KorvelaOperItem {
    uint8_t TYPE_ID;     /* 0 */
    uint8_t DEPT_ID;     /* 1 */
    uint16_t GOODS_ID;   /* 2 */
    uint8_t UNUSED_4[4]; /* 4 */
    uint64_t QUANT;      /* 8 */
    uint64_t STORNO;     /* 16 */
    uint64_t PRICE;      /* 24 */
    int64_t DISC_PCT;    /* 32 */
    int64_t DISCOUNT;    /* 40 */
    uint64_t TOTAL;      /* 48 */
} _KorvelaOperItem;

/* ---- Record codecs ------------------------------------------------------ */

/* Conversions between the caller-side records and the register's images.
 * Destination first; neither pointer is tested; the two must not overlap.
 * Every byte of the destination is written.  They keep no state and may run
 * on any thread at once. */

/* 64-byte register image.  Returns 0, or -4 (range) when INTCODE > 99999 or
 * PRICE is negative, not a number, or too large for the register's 63-bit
 * count of 1/10000 units; the image then holds only NUMBER and zeros.  The
 * price is rounded to whole hundredths, halves to even. */
ZTKORVELA_API int zt_korvela_pack_goods(void* dst, const _KorvelaGoods* src);
/* Returns 0.  A free record (NUMBER 0 or 0xFFFF) unpacks to NUMBER and zeros.
 * A 14-digit register barcode keeps its first 13 digits. */
ZTKORVELA_API int zt_korvela_unpack_goods(_KorvelaGoods* dst, const void* src);
/* 32-byte image; only the first 12 barcode digits are stored.  Returns 0. */
ZTKORVELA_API int zt_korvela_pack_user(void* dst, const _KorvelaUser* src);
/* Returns 0; the barcode gets its check digit appended.  NUMBER 0 gives zeros. */
ZTKORVELA_API int zt_korvela_unpack_user(_KorvelaUser* dst, const void* src);
/* 256-byte image.  Returns 0. */
ZTKORVELA_API int zt_korvela_pack_orginfo(void* dst, const _KorvelaOrgInfo* src);
ZTKORVELA_API int zt_korvela_unpack_orginfo(_KorvelaOrgInfo* dst, const void* src);
/* 16-byte image.  Returns 0. */
ZTKORVELA_API int zt_korvela_pack_dept(void* dst, const _KorvelaDept* src);
ZTKORVELA_API int zt_korvela_unpack_dept(_KorvelaDept* dst, const void* src);
/* 24-byte image.  Returns 0. */
ZTKORVELA_API int zt_korvela_pack_tax(void* dst, const _KorvelaTax* src);
ZTKORVELA_API int zt_korvela_unpack_tax(_KorvelaTax* dst, const void* src);
/* 38-byte image: DEFAULT_DEPT before DEPT_COUNT, bytes 10..17 zero.  Returns 0. */
ZTKORVELA_API int zt_korvela_pack_limits(void* dst, const _KorvelaLimits* src);
ZTKORVELA_API int zt_korvela_unpack_limits(_KorvelaLimits* dst, const void* src);
/* 16-byte image.  Returns 0. */
ZTKORVELA_API int zt_korvela_pack_network(void* dst, const _KorvelaNetwork* src);
ZTKORVELA_API int zt_korvela_unpack_network(_KorvelaNetwork* dst, const void* src);
/* 60-byte image.  Returns 0. */
ZTKORVELA_API int zt_korvela_pack_fiscal(void* dst, const _KorvelaFiscal* src);
ZTKORVELA_API int zt_korvela_unpack_fiscal(_KorvelaFiscal* dst, const void* src);

/* ---- Journal record codecs ---------------------------------------------- */

/* Unpack one journal record (162-byte shift summary, 32-byte operation-log
 * document or item).  They write only the named fields and leave the UNUSED_*
 * bytes as the caller had them.  Return 0. */
ZTKORVELA_API int zt_korvela_unpack_summary(_KorvelaSummary* dst, const void* src);
ZTKORVELA_API int zt_korvela_unpack_oper_header(_KorvelaOperHeader* dst, const void* src);
ZTKORVELA_API int zt_korvela_unpack_oper_item(_KorvelaOperItem* dst, const void* src);

/* ---- Settings region, fiscal region, device information ----------------- */

/* The register keeps its configuration in the blocks of its settings region:
 * the settings block (network, limits, cashier setting, identification), the
 * organisation block, two blocks of cashiers, the departments, the taxes and
 * the receipt header and footer.  Each function returns ZT_KORVELA_OK or a
 * result code.  A null device or buffer gives 0 and nothing is sent.
 * ZT_KORVELA_ERR_NO_REGION when the region has no blocks in the memory map,
 * ZT_KORVELA_ERR_RANGE when the settings region is too short to hold the
 * block asked for; both come before anything is sent.  Reads fill the
 * caller's buffer only on success.  Writes of part of a block read the block
 * first (nothing is written when that fails) and write it back with every
 * other byte as the register returned it.  Block reads and writes are
 * retried as for goods. */

/* Sixteen packed cashier records, 512 bytes (see zt_korvela_pack_user). */
ZTKORVELA_API int zt_korvela_read_users(ZtKorvelaHandle device, void* dst);
ZTKORVELA_API int zt_korvela_write_users(ZtKorvelaHandle device, const void* src);
/* The packed organisation block, 256 bytes (see zt_korvela_pack_orginfo). */
ZTKORVELA_API int zt_korvela_read_orginfo(ZtKorvelaHandle device, void* dst);
ZTKORVELA_API int zt_korvela_write_orginfo(ZtKorvelaHandle device, const void* src);
/* Sixteen department records, 256 bytes (see zt_korvela_pack_dept). */
ZTKORVELA_API int zt_korvela_read_depts(ZtKorvelaHandle device, void* dst);
ZTKORVELA_API int zt_korvela_write_depts(ZtKorvelaHandle device, const void* src);
/* The receipt header and footer blocks, moved raw. */
ZTKORVELA_API int zt_korvela_read_header(ZtKorvelaHandle device, _KorvelaTextBlock* dst);
ZTKORVELA_API int zt_korvela_write_header(ZtKorvelaHandle device, const _KorvelaTextBlock* src);
ZTKORVELA_API int zt_korvela_read_footer(ZtKorvelaHandle device, _KorvelaTextBlock* dst);
ZTKORVELA_API int zt_korvela_write_footer(ZtKorvelaHandle device, const _KorvelaTextBlock* src);
/* Five packed tax records, 120 bytes (see zt_korvela_pack_tax); the rest of
 * their block is kept. */
ZTKORVELA_API int zt_korvela_read_taxes(ZtKorvelaHandle device, void* dst);
ZTKORVELA_API int zt_korvela_write_taxes(ZtKorvelaHandle device, const void* src);
/* The packed limits, 38 bytes (see zt_korvela_pack_limits).  A write stores
 * all 38 bytes, the packed record's unused bytes 10..17 included. */
ZTKORVELA_API int zt_korvela_read_limits(ZtKorvelaHandle device, void* dst);
ZTKORVELA_API int zt_korvela_write_limits(ZtKorvelaHandle device, const void* src);
/* The cashier setting, moved raw. */
ZTKORVELA_API int zt_korvela_read_usercfg(ZtKorvelaHandle device, _KorvelaUserCfg* dst);
ZTKORVELA_API int zt_korvela_write_usercfg(ZtKorvelaHandle device, const _KorvelaUserCfg* src);
/* The register's network settings, moved raw. */
ZTKORVELA_API int zt_korvela_read_network(ZtKorvelaHandle device, _KorvelaNetwork* dst);
ZTKORVELA_API int zt_korvela_write_network(ZtKorvelaHandle device, const _KorvelaNetwork* src);

/* The register's identification text and version word.  The version bytes
 * and RESERVED are set before the block read, so when the read fails they
 * are filled and DEVICE_TEXT is not. */
ZTKORVELA_API int zt_korvela_read_info(ZtKorvelaHandle device, _KorvelaInfo* info);

/* The whole fiscal region in one command: the buffer holds the region's
 * block count x 256 bytes.  The 60-byte fiscal record (see
 * zt_korvela_pack_fiscal) is the region's first 60 bytes. */
ZTKORVELA_API int zt_korvela_read_fiscal(ZtKorvelaHandle device, void* dst);
ZTKORVELA_API int zt_korvela_write_fiscal(ZtKorvelaHandle device, const void* src);

/* ---- Direct device commands --------------------------------------------- */

/* One request and one checked reply each, with no second attempt.  They wait
 * for the reply until it comes or the connection is lost, but no longer than
 * 60 s (then ZT_KORVELA_ERR_SHORT_REPLY).  A null device gives 0 and nothing
 * is sent. */

/* Presses one key of the register's keyboard. */
ZTKORVELA_API int zt_korvela_send_key(ZtKorvelaHandle device, uint16_t key);
/* Sends length bytes of data (none when length is 0). */
ZTKORVELA_API int zt_korvela_send_string(ZtKorvelaHandle device, const char* data,
                                         uint16_t length);
ZTKORVELA_API int zt_korvela_set_sync(ZtKorvelaHandle device, uint32_t value);
/* Stores the reply's first parameter in *out (unchanged on failure); out
 * must not be null. */
ZTKORVELA_API int zt_korvela_get_sync(ZtKorvelaHandle device, uint32_t* out);
/* Copies the register's 1000-byte key log to dst (unchanged on failure).  A
 * reply that passes the check but carries fewer than 1000 bytes gives
 * ZT_KORVELA_ERR_DATA_LENGTH.  A null dst gives 0 and nothing is sent. */
ZTKORVELA_API int zt_korvela_get_keylog(ZtKorvelaHandle device, void* dst);

#ifdef __cplusplus
}
#endif

#endif
