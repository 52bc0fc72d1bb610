// Internal: the register's frames, the reply check, and Device with its
// memory map and block access.  Nothing here is exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zt/FrameHead.h"
#include "zt_ip.h"
#include "zt_korvela.h"

namespace ztkorvela {

constexpr uint16_t FRAME_MAGIC = zt::frame::kMagic;
constexpr uint32_t BLOCK_SIZE = 256;
constexpr std::size_t FRAME_HEAD = zt::frame::kHeadSize;
constexpr std::size_t REPLY_MIN = 16;     // head, command, P, parameter 1
constexpr std::size_t BLOCK_DATA_AT = 16; // data of a block-data reply

constexpr uint8_t CMD_READ_BLOCKS = 0xC2;
constexpr uint8_t CMD_WRITE_BLOCKS = 0xC3;
constexpr uint8_t CMD_ERASE_BLOCKS = 0xC4;
constexpr uint8_t CMD_SEND_KEY = 0xD1;
constexpr uint8_t CMD_SEND_STRING = 0xD2;
constexpr uint8_t CMD_SET_SYNC = 0xD3;
constexpr uint8_t CMD_GET_SYNC = 0xD4;
constexpr uint8_t CMD_GET_KEYLOG = 0xD5;
constexpr uint8_t REPLY_STATUS = 0xAC;

constexpr int ERR_BLOCK_COUNT = ZT_KORVELA_ERR_BLOCK_COUNT;
constexpr int ERR_NO_REGION = ZT_KORVELA_ERR_NO_REGION;
constexpr int ERR_RANGE = ZT_KORVELA_ERR_RANGE;
constexpr int ERR_SHORT_REPLY = ZT_KORVELA_ERR_SHORT_REPLY;
constexpr int ERR_BAD_MAGIC = ZT_KORVELA_ERR_BAD_MAGIC;
constexpr int ERR_BAD_LENGTH = ZT_KORVELA_ERR_BAD_LENGTH;
constexpr int ERR_BAD_CRC = ZT_KORVELA_ERR_BAD_CRC;
constexpr int ERR_DEVICE_STATUS = ZT_KORVELA_ERR_DEVICE_STATUS;
constexpr int ERR_DATA_LENGTH = ZT_KORVELA_ERR_DATA_LENGTH;

// Memory-map region types (bit 15 of a map entry's type is ignored).
enum Region : int {
    REGION_FISCAL = 1,
    REGION_SETTINGS = 2,
    REGION_SHIFTS = 3,
    REGION_OPERLOG = 4,
    REGION_GOODS = 5,
};
constexpr int REGION_COUNT = 5;

constexpr int ATTEMPTS = 9;

// The erase and the direct commands have no time-out of their own: they end
// when the reply comes or the connection goes.  A register that keeps the
// connection but never answers must still not hold the caller for ever, so
// the wait ends after a bound far beyond any real answer; an erase gets more
// for every block it erases.
constexpr uint32_t LONG_WAIT_MS = 60000;
constexpr uint32_t ERASE_WAIT_PER_BLOCK_MS = 100;

// A request frame, allocated at exactly its size; it is freed when the
// vector goes, right after its exchange.
using Frame = std::vector<uint8_t>;

// Frame builders, one per frame shape.  The CRC is computed last.  A frame
// that cannot be allocated comes back empty, and an exchange of an empty
// frame sends nothing and gives ERR_SHORT_REPLY.
// Two parameters: read and erase blocks.
Frame build_block_request(uint8_t command, uint32_t first, uint32_t count);
// Two parameters and count x 256 bytes of data: write blocks.
Frame build_block_request_with_data(uint8_t command, uint32_t first, uint32_t count,
                                    const void* data);
// One parameter: send key, set and get synchronisation, get key log.
Frame build_param_request(uint8_t command, uint32_t value);
// One parameter (the byte count) and that many bytes: send string.
Frame build_param_request_with_data(uint8_t command, uint16_t count, const void* data);

// Checks a reply of n bytes: length, magic, length field, CRC, status,
// block-data length, in that order; the first failure gives its code.
// Reads no byte past n.
int check_reply(const uint8_t* reply, uint32_t n);

uint16_t get_u16(const uint8_t* p);
uint32_t get_u32(const uint8_t* p);

class Device {
public:
    struct RegionSpan {
        uint16_t first = 0;
        uint16_t count = 0;
    };

    explicit Device(ZtIpHandle c);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    ZtIpHandle client;
    uint16_t version = 0;
    RegionSpan regions[REGION_COUNT + 1]; // indexed by type 1..5
    std::unique_ptr<uint8_t[]> reply_buf;
    int reply_size = 0;

    const RegionSpan& region(Region r) const { return regions[r]; }

    // Reads block 0 and takes the version word and the regions from it.
    int read_memory_map();
    // Block operations on absolute block numbers.  read_blocks fills dst
    // with count x 256 bytes only when it returns 0.
    int read_blocks(void* dst, uint32_t first, uint32_t count);
    int write_blocks(const void* src, uint32_t first, uint32_t count);
    int erase_blocks(uint32_t first, uint32_t count);

    // One exchange without a second attempt, the erase's and the direct
    // commands' pattern: it waits long_wait_ms + extra_ms at most, and the
    // result is the reply check's code with the reply left in reply_buf.
    int exchange_long(const Frame& frame, uint64_t extra_ms = 0);
    uint32_t long_wait_ms = LONG_WAIT_MS;

private:
    struct Attempt {
        int result;    // the reply check's code
        bool answered; // false when no byte came back
        uint32_t n;    // reply bytes
    };
    // One request and one checked reply.
    Attempt exchange(const Frame& frame, uint32_t timeout_ms);
    // Up to ATTEMPTS exchanges; only no reply or too short a reply is tried
    // again, after sleeping sleep_ms when nothing came back at all.
    template <class Build>
    Attempt with_attempts(Build build, uint32_t timeout_ms, uint32_t sleep_ms);
};

// The device behind a handle the open returned.
inline Device* as_device(ZtKorvelaHandle h) {
    return reinterpret_cast<Device*>(h);
}

} // namespace ztkorvela
