// Request frames and the reply check, byte for byte.  The expected CRCs come
// from the simulated register's own CRC-32, not from the library's.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Device.h"
#include "SimRegister.h"

using namespace ztkorvela;
using Bytes = std::vector<uint8_t>;

namespace {

// Low byte first, so 0x1234 gives 34 12 00 00. Every length, CRC and parameter in a frame uses
// this order.
Bytes le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Head, command and parameters with the CRC taken over the payload.
Bytes frame_of(uint8_t command, std::vector<uint32_t> params, const Bytes& data = {}) {
    // The payload is the command, a one-byte parameter count, each parameter as four little-endian
    // bytes, then the data. The frame is the two magic bytes, the payload length, the CRC and the
    // payload, so the head is 10 bytes. For example, frame_of(0xD1, {0xFFFF}) is 10 + 1 + 1 + 4 =
    // 16 bytes.
    Bytes payload{command, uint8_t(params.size())};
    for (uint32_t p : params) {
        Bytes b = le32(p);
        payload.insert(payload.end(), b.begin(), b.end());
    }
    payload.insert(payload.end(), data.begin(), data.end());
    Bytes f{0xEF, 0xBE};
    Bytes len = le32(uint32_t(payload.size()));
    Bytes crc = le32(korvela_sim::crc32(payload.data(), payload.size()));
    f.insert(f.end(), len.begin(), len.end());
    f.insert(f.end(), crc.begin(), crc.end());
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

} // namespace

TEST(Frames, ReadRequestForFourBlocksFromBlockTen) {
    const Frame f = build_block_request(CMD_READ_BLOCKS, 10, 4);
    // The CRC covers bytes 10 to 19, the payload alone; the magic and the length field are outside
    // it.
    const Bytes crc = le32(korvela_sim::crc32(f.data() + 10, 10));
    // Length 0x0A is the 10-byte payload: command 0xC2, count 2, block 10 and block count 4.
    const Bytes expected{0xEF, 0xBE, 0x0A, 0x00, 0x00, 0x00, crc[0], crc[1], crc[2], crc[3],
                         0xC2, 0x02, 0x0A, 0x00, 0x00, 0x00, 0x04,   0x00,   0x00,   0x00};
    EXPECT_EQ(Bytes(f.begin(), f.end()), expected);
}

TEST(Frames, EveryShapeHasItsExactSizeAndContent) {
    Bytes blocks(3 * 256);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i * 7 + 1);
    Bytes text(300);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = uint8_t('A' + i % 26);

    struct Case {
        const char* what;
        Frame built;
        Bytes expected;
        std::size_t size;
    };
    // Sizes follow 12 + 4 per parameter + data. An erase with two parameters is 20 bytes, three
    // written blocks add 768, and a 300-character string makes 16 + 300. Block 70000 needs all
    // four bytes of its parameter. An empty string with a null pointer is a bare 16-byte frame.
    const Case cases[] = {
        {"erase", build_block_request(CMD_ERASE_BLOCKS, 0x1234, 500), frame_of(0xC4, {0x1234, 500}),
         20},
        {"write 3 blocks", build_block_request_with_data(CMD_WRITE_BLOCKS, 70000, 3, blocks.data()),
         frame_of(0xC3, {70000, 3}, blocks), 20 + 3 * 256},
        {"send key", build_param_request(CMD_SEND_KEY, 0xFFFF), frame_of(0xD1, {0xFFFF}), 16},
        {"set sync", build_param_request(CMD_SET_SYNC, 0xDEADBEEF), frame_of(0xD3, {0xDEADBEEF}),
         16},
        {"get key log", build_param_request(CMD_GET_KEYLOG, 0), frame_of(0xD5, {0}), 16},
        {"send string of 300", build_param_request_with_data(CMD_SEND_STRING, 300, text.data()),
         frame_of(0xD2, {300}, text), 316},
        {"empty string", build_param_request_with_data(CMD_SEND_STRING, 0, nullptr),
         frame_of(0xD2, {0}), 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.built.size(), c.size);
        EXPECT_EQ(Bytes(c.built.begin(), c.built.end()), c.expected);
    }
}

namespace {

struct ReplyCase {
    const char* what;
    Bytes reply;
    int expected;
};

Bytes status_reply(uint32_t status) {
    return frame_of(0xAC, {status});
}

Bytes block_reply(uint32_t count, std::size_t data_bytes) {
    return frame_of(0xC2, {count}, Bytes(data_bytes, 0x5A));
}

} // namespace

// The two-fault cases show a fixed order of checks: at least 16 bytes, then magic, then the length
// field against the bytes received, then CRC, then data length against the block count, then the
// status of a 0xAC reply.
TEST(ReplyCheck, CodesInTheirOrder) {
    Bytes bad_magic = status_reply(5);
    bad_magic[0] = 0xEE; // also a bad status, which must not be reached
    Bytes long_field = status_reply(0);
    // Raising the low length byte makes the field claim a 7-byte payload where only 6 came.
    long_field[2] += 1;
    long_field[6] ^= 0xFF; // a bad CRC behind the bad length is not looked at
    Bytes bad_crc = status_reply(5);
    // Byte 9 is the top byte of the CRC.
    bad_crc[9] ^= 0x80;
    // The length field still claims 1030 payload bytes, so cutting to 600 fails the length check,
    // not the short-reply one.
    Bytes cut = block_reply(4, 1024);
    cut.resize(600); // a reply that came in pieces: consistent only up to here
    // Two parameters with 1024 bytes of data for count 4 still pass: only the block count has to
    // agree with the data.
    Bytes p2 = frame_of(0xC2, {4, 0}, Bytes(1024, 1));
    // With no parameters, the 4 data bytes are checked against a count of 0.
    Bytes zero_param = frame_of(0xC2, {}, Bytes(4, 0));
    Bytes fifteen = status_reply(0);
    // One byte short of the 16-byte status reply.
    fifteen.pop_back();
    // Replies with two faults: the earlier test must give its code.
    Bytes magic_and_length = status_reply(0);
    // The second magic byte is changed, and the length is also one too large.
    magic_and_length[1] = 0xBF;
    magic_and_length[2] += 1;
    Bytes crc_and_data = block_reply(4, 1023);
    // Byte 7 is the second CRC byte. The 1023 data bytes for 4 blocks would fail the data-length
    // check too.
    crc_and_data[7] ^= 0x10;
    Bytes length_and_data = block_reply(4, 1023);
    // The payload is 1 + 1 + 4 + 1023 = 1029 bytes; the field now says 1028.
    length_and_data[2] -= 1;
    Bytes short_with_bad_magic = status_reply(0);
    short_with_bad_magic.resize(15);
    short_with_bad_magic[0] = 0;

    const ReplyCase cases[] = {
        {"status 0", status_reply(0), 0},
        {"status 5", status_reply(5), ERR_DEVICE_STATUS},
        {"15 bytes", fifteen, ERR_SHORT_REPLY},
        {"15 zero bytes", Bytes(15, 0), ERR_SHORT_REPLY},
        {"empty", Bytes{}, ERR_SHORT_REPLY},
        {"bad magic before status", bad_magic, ERR_BAD_MAGIC},
        {"length one too large, before CRC", long_field, ERR_BAD_LENGTH},
        {"reply cut short", cut, ERR_BAD_LENGTH},
        {"bad CRC before status", bad_crc, ERR_BAD_CRC},
        {"4 blocks, 1040 bytes", block_reply(4, 1024), 0},
        {"4 blocks, 1039 bytes", block_reply(4, 1023), ERR_DATA_LENGTH},
        {"block data with two parameters", p2, 0},
        {"block data, no parameters, data length 4 for 0", zero_param, ERR_DATA_LENGTH},
        {"other command is not compared", frame_of(0x55, {7}), 0},
        {"status reply with extra parameters", frame_of(0xAC, {0, 9, 9}), 0},
        {"short before magic", short_with_bad_magic, ERR_SHORT_REPLY},
        {"magic before length", magic_and_length, ERR_BAD_MAGIC},
        {"length before data length", length_and_data, ERR_BAD_LENGTH},
        {"CRC before data length", crc_and_data, ERR_BAD_CRC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy sized exactly, so a read past n shows under the sanitizer.
        std::unique_ptr<uint8_t[]> buf(new uint8_t[c.reply.size() ? c.reply.size() : 1]);
        std::copy(c.reply.begin(), c.reply.end(), buf.get());
        EXPECT_EQ(check_reply(buf.get(), uint32_t(c.reply.size())), c.expected);
    }
}
