/*
 * Builds the register's request frames, checks replies against the shared frame head, and runs
 * Device's block operations over the zt_ip client. Each operation builds a Frame, and exchange
 * sends it with zt_ip_sendrecv into the one reply_buf, where check_reply validates it. Reads and
 * writes go through with_attempts; an erase makes one long exchange. Reply fields are read from
 * reply_buf after a zero result, so the buffer only ever holds the last exchange.
 */
#include "Device.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "ztutils.h"

namespace ztkorvela {

namespace {

void put_u16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Every request shape comes down to this: head, command, parameters, data,
// then the CRC over everything after the head.
Frame build_frame(uint8_t command, std::initializer_list<uint32_t> params, const void* data,
                  std::size_t data_size) {
    // The payload is the command byte, the parameter count byte, four bytes per parameter and then
    // the data. A two-parameter read, for example, gives 2 + 8 = 10 payload bytes and a 20-byte
    // frame.
    const std::size_t payload = 2 + 4 * params.size() + data_size;
    Frame f;
    try {
        f.resize(FRAME_HEAD + payload);
    } catch (const std::bad_alloc&) {
        return {}; // no exception may leave the library
    }
    put_u16(&f[0], FRAME_MAGIC);
    put_u32(&f[zt::frame::kLengthAt], uint32_t(payload));
    f[10] = command;
    f[11] = uint8_t(params.size());
    std::size_t at = 12;
    for (uint32_t p : params) {
        put_u32(&f[at], p);
        at += 4;
    }
    if (data_size > 0)
        std::memcpy(&f[at], data, data_size);
    // The CRC is written last because it covers every payload byte written above.
    put_u32(&f[zt::frame::kCrcAt], zt_crc32(&f[FRAME_HEAD], uint32_t(payload)));
    return f;
}

} // namespace

uint16_t get_u16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

Frame build_block_request(uint8_t command, uint32_t first, uint32_t count) {
    return build_frame(command, {first, count}, nullptr, 0);
}

Frame build_block_request_with_data(uint8_t command, uint32_t first, uint32_t count,
                                    const void* data) {
    return build_frame(command, {first, count}, data, std::size_t(count) * BLOCK_SIZE);
}

Frame build_param_request(uint8_t command, uint32_t value) {
    return build_frame(command, {value}, nullptr, 0);
}

Frame build_param_request_with_data(uint8_t command, uint16_t count, const void* data) {
    return build_frame(command, {count}, data, count);
}

int check_reply(const uint8_t* reply, uint32_t n) {
    if (n < REPLY_MIN)
        return ERR_SHORT_REPLY;
    if (get_u16(reply) != FRAME_MAGIC)
        return ERR_BAD_MAGIC;
    const uint32_t length = get_u32(reply + zt::frame::kLengthAt);
    // n is at least 16 here, so n - FRAME_HEAD cannot wrap; a 40-byte reply must declare a length
    // of 30.
    if (n - FRAME_HEAD != length)
        return ERR_BAD_LENGTH;
    if (zt_crc32(reply + FRAME_HEAD, length) != get_u32(reply + zt::frame::kCrcAt))
        return ERR_BAD_CRC;
    const uint8_t command = reply[10];
    const uint32_t param1 = get_u32(reply + 12);
    // A status reply with a nonzero first parameter is the register refusing the request, even
    // though the frame is intact.
    if (command == REPLY_STATUS && param1 != 0)
        return ERR_DEVICE_STATUS;
    // 32-bit arithmetic on purpose: a parameter count that does not fit the
    // reply wraps and fails the comparison.
    if (command == CMD_READ_BLOCKS && n - 12 - 4 * uint32_t(reply[11]) != param1 * BLOCK_SIZE)
        return ERR_DATA_LENGTH;
    return 0;
}

Device::Device(ZtIpHandle c) : client(c) {
    // reply_size is passed as reply_buf's capacity on every exchange. A failed allocation or a
    // size that is not positive leaves it at 0.
    reply_size = zt_ip_getbuffersize(client);
    if (reply_size > 0)
        reply_buf.reset(new (std::nothrow) uint8_t[std::size_t(reply_size)]);
    if (!reply_buf)
        reply_size = 0;
}

Device::~Device() {
    // The Device owns client: destroying it closes the connection.
    zt_ip_close(client);
}

Device::Attempt Device::exchange(const Frame& frame, uint32_t timeout_ms) {
    if (frame.empty()) // out of memory: nothing to send
        return {ERR_SHORT_REPLY, false, 0};
    const int n = zt_ip_sendrecv(client, frame.data(), int(frame.size()), reply_buf.get(),
                                 reply_size, timeout_ms);
    if (n <= 0)
        return {ERR_SHORT_REPLY, false, 0};
    // answered is true even when the check fails, so with_attempts can tell a bad reply from
    // silence.
    return {check_reply(reply_buf.get(), uint32_t(n)), true, uint32_t(n)};
}

template <class Build>
Device::Attempt Device::with_attempts(Build build, uint32_t timeout_ms, uint32_t sleep_ms) {
    Attempt a{ERR_SHORT_REPLY, false, 0};
    for (int i = 0; i < ATTEMPTS; ++i) {
        // Each attempt sends a freshly built frame, whole.
        const Frame frame = build();
        if (frame.empty())
            return {ERR_SHORT_REPLY, false, 0}; // out of memory: no use trying again
        a = exchange(frame, timeout_ms);
        // When nothing came back, the loop waits sleep_ms before the next try.
        if (!a.answered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
            continue;
        }
        // Any reply other than a short one ends the loop, whether it passed or not: a bad CRC or a
        // refusing status is not retried.
        if (a.result != ERR_SHORT_REPLY)
            break;
    }
    // When every attempt fails, the last attempt's outcome is returned.
    return a;
}

int Device::read_blocks(void* dst, uint32_t first, uint32_t count) {
    const Attempt a = with_attempts(
        [&] { return build_block_request(CMD_READ_BLOCKS, first, count); }, 25 * count + 100, 100);
    if (a.result != 0)
        return a.result;
    const uint8_t* r = reply_buf.get();
    // The reply passed check_reply, so its first parameter at offset 12 is present, and it must
    // echo the count that was asked for.
    if (get_u32(r + 12) != count)
        return ERR_BLOCK_COUNT;
    // A reply can pass the check without carrying the blocks (another
    // command, or a parameter count other than one): never copy bytes that
    // did not arrive.
    const uint64_t bytes = uint64_t(count) * BLOCK_SIZE;
    // a.n - 16 is the number of bytes after the data offset; check_reply has already guaranteed
    // that n is at least 16.
    if (r[10] != CMD_READ_BLOCKS || r[11] != 1 || a.n - BLOCK_DATA_AT < bytes)
        return ERR_DATA_LENGTH;
    std::memcpy(dst, r + BLOCK_DATA_AT, bytes);
    return 0;
}

int Device::write_blocks(const void* src, uint32_t first, uint32_t count) {
    return with_attempts(
               [&] { return build_block_request_with_data(CMD_WRITE_BLOCKS, first, count, src); },
               50 * count + 200, 200)
        .result;
}

int Device::exchange_long(const Frame& frame, uint64_t extra_ms) {
    // The sum is done in 64 bits and capped below ZT_IP_INFINITE, so a large erase never becomes
    // an unlimited wait. For example, 10 blocks give 60000 + 1000 = 61000 ms.
    const uint64_t wait = std::min<uint64_t>(uint64_t(long_wait_ms) + extra_ms, ZT_IP_INFINITE - 1);
    return exchange(frame, uint32_t(wait)).result;
}

int Device::erase_blocks(uint32_t first, uint32_t count) {
    return exchange_long(build_block_request(CMD_ERASE_BLOCKS, first, count),
                         uint64_t(ERASE_WAIT_PER_BLOCK_MS) * count);
}

int Device::read_memory_map() {
    uint8_t block[BLOCK_SIZE];
    const int r = read_blocks(block, 0, 1);
    if (r != 0)
        return r;
    // Block 0 holds the version word at offset 4, then five 8-byte entries from offset 6, each
    // with a type, a first block and a count.
    version = get_u16(block + 4);
    for (int i = 0; i < 5; ++i) {
        const uint8_t* e = block + 6 + 8 * i;
        const int type = get_u16(e) & 0x7FFF;
        // Entries of unknown type are skipped and leave their span as it was, so the index always
        // stays within regions[1..5].
        if (type < REGION_FISCAL || type > REGION_GOODS)
            continue;
        regions[type].first = get_u16(e + 2);
        regions[type].count = get_u16(e + 4);
    }
    return 0;
}

} // namespace ztkorvela
