// Settings region, fiscal region and device identification, and the direct
// commands (key, string, synchronisation, key log) that address no memory.
#include <cstring>

#include "Device.h"
#include "zt_korvela.h"

using namespace ztkorvela;

namespace {

// Blocks of the settings region, counted from its first block.
constexpr uint32_t SETTINGS_BLOCK = 0; // small values, byte map below
constexpr uint32_t ORGINFO_BLOCK = 1;
constexpr uint32_t USERS_BLOCK = 2; // sixteen cashiers in two blocks
constexpr uint32_t USERS_BLOCKS = 2;
constexpr uint32_t DEPTS_BLOCK = 4;
constexpr uint32_t TAXES_BLOCK = 6;
constexpr uint32_t HEADER_BLOCK = 7;
constexpr uint32_t FOOTER_BLOCK = 8;

// Bytes of the settings block.
constexpr size_t DEVICE_TEXT_AT = 4;
constexpr size_t DEVICE_TEXT_SIZE = 12;

constexpr size_t KEYLOG_SIZE = 1000;
constexpr size_t KEYLOG_AT = 16; // after the reply's head and first parameter

// A record kept in part of one block: the caller's bytes, back to back, are
// the block's byte ranges in order.
struct Span {
    size_t at;
    size_t size;
};
struct PartRecord {
    uint32_t block;
    Span spans[2];
    int span_count;
};

constexpr PartRecord TAXES{TAXES_BLOCK, {{0, 120}}, 1}; // five records of 24 bytes
constexpr PartRecord LIMITS{SETTINGS_BLOCK, {{32, 2}, {44, 36}}, 2};
constexpr PartRecord USERCFG{SETTINGS_BLOCK, {{80, 2}}, 1};
constexpr PartRecord NETWORK{SETTINGS_BLOCK, {{16, 16}}, 1};

// Absolute first block of `count` blocks from `offset` in the settings
// region.  A region without blocks gives ERR_NO_REGION; one too short to
// hold the blocks gives ERR_RANGE rather than touching the next region.
int settings_blocks(const Device& d, uint32_t offset, uint32_t count, uint32_t& first) {
    const auto& reg = d.region(REGION_SETTINGS);
    if (reg.count == 0)
        return ERR_NO_REGION;
    if (offset + count > reg.count)
        return ERR_RANGE;
    first = uint32_t(reg.first) + offset;
    return 0;
}

int read_settings(ZtKorvelaHandle h, void* dst, uint32_t offset, uint32_t count) {
    if (h == nullptr || dst == nullptr)
        return 0;
    Device& d = *as_device(h);
    uint32_t first = 0;
    const int r = settings_blocks(d, offset, count, first);
    return r != 0 ? r : d.read_blocks(dst, first, count);
}

int write_settings(ZtKorvelaHandle h, const void* src, uint32_t offset, uint32_t count) {
    if (h == nullptr || src == nullptr)
        return 0;
    Device& d = *as_device(h);
    uint32_t first = 0;
    const int r = settings_blocks(d, offset, count, first);
    return r != 0 ? r : d.write_blocks(src, first, count);
}

int read_part(ZtKorvelaHandle h, void* dst, const PartRecord& rec) {
    if (h == nullptr || dst == nullptr)
        return 0;
    Device& d = *as_device(h);
    uint32_t block = 0;
    int r = settings_blocks(d, rec.block, 1, block);
    if (r != 0)
        return r;
    uint8_t buf[BLOCK_SIZE];
    r = d.read_blocks(buf, block, 1);
    if (r != 0)
        return r;
    auto* out = static_cast<uint8_t*>(dst);
    for (int i = 0; i < rec.span_count; ++i) {
        std::memcpy(out, buf + rec.spans[i].at, rec.spans[i].size);
        out += rec.spans[i].size;
    }
    return 0;
}

// Read, change the record's ranges, write back: every other byte of the
// block goes back as the register returned it.
int write_part(ZtKorvelaHandle h, const void* src, const PartRecord& rec) {
    if (h == nullptr || src == nullptr)
        return 0;
    Device& d = *as_device(h);
    uint32_t block = 0;
    int r = settings_blocks(d, rec.block, 1, block);
    if (r != 0)
        return r;
    uint8_t buf[BLOCK_SIZE];
    r = d.read_blocks(buf, block, 1);
    if (r != 0)
        return r;
    const auto* in = static_cast<const uint8_t*>(src);
    for (int i = 0; i < rec.span_count; ++i) {
        std::memcpy(buf + rec.spans[i].at, in, rec.spans[i].size);
        in += rec.spans[i].size;
    }
    return d.write_blocks(buf, block, 1);
}

// The fiscal region moves whole, all its blocks in one command.
int fiscal_blocks(const Device& d, uint32_t& first, uint32_t& count) {
    const auto& reg = d.region(REGION_FISCAL);
    if (reg.count == 0)
        return ERR_NO_REGION;
    first = reg.first;
    count = reg.count;
    return 0;
}

// A direct command: one exchange that waits for its reply without a time
// limit of its own (it ends when the connection goes, or after the device's
// long bound), no second attempt.
int direct(Device& d, const Frame& frame) {
    return d.exchange_long(frame);
}

} // namespace

extern "C" {

int zt_korvela_read_users(ZtKorvelaHandle device, void* dst) {
    return read_settings(device, dst, USERS_BLOCK, USERS_BLOCKS);
}

int zt_korvela_write_users(ZtKorvelaHandle device, const void* src) {
    return write_settings(device, src, USERS_BLOCK, USERS_BLOCKS);
}

int zt_korvela_read_orginfo(ZtKorvelaHandle device, void* dst) {
    return read_settings(device, dst, ORGINFO_BLOCK, 1);
}

int zt_korvela_write_orginfo(ZtKorvelaHandle device, const void* src) {
    return write_settings(device, src, ORGINFO_BLOCK, 1);
}

int zt_korvela_read_depts(ZtKorvelaHandle device, void* dst) {
    return read_settings(device, dst, DEPTS_BLOCK, 1);
}

int zt_korvela_write_depts(ZtKorvelaHandle device, const void* src) {
    return write_settings(device, src, DEPTS_BLOCK, 1);
}

int zt_korvela_read_header(ZtKorvelaHandle device, _KorvelaTextBlock* dst) {
    return read_settings(device, dst, HEADER_BLOCK, 1);
}

int zt_korvela_write_header(ZtKorvelaHandle device, const _KorvelaTextBlock* src) {
    return write_settings(device, src, HEADER_BLOCK, 1);
}

int zt_korvela_read_footer(ZtKorvelaHandle device, _KorvelaTextBlock* dst) {
    return read_settings(device, dst, FOOTER_BLOCK, 1);
}

int zt_korvela_write_footer(ZtKorvelaHandle device, const _KorvelaTextBlock* src) {
    return write_settings(device, src, FOOTER_BLOCK, 1);
}

int zt_korvela_read_taxes(ZtKorvelaHandle device, void* dst) {
    return read_part(device, dst, TAXES);
}

int zt_korvela_write_taxes(ZtKorvelaHandle device, const void* src) {
    return write_part(device, src, TAXES);
}

int zt_korvela_read_limits(ZtKorvelaHandle device, void* dst) {
    return read_part(device, dst, LIMITS);
}

int zt_korvela_write_limits(ZtKorvelaHandle device, const void* src) {
    return write_part(device, src, LIMITS);
}

int zt_korvela_read_usercfg(ZtKorvelaHandle device, _KorvelaUserCfg* dst) {
    return read_part(device, dst, USERCFG);
}

int zt_korvela_write_usercfg(ZtKorvelaHandle device, const _KorvelaUserCfg* src) {
    return write_part(device, src, USERCFG);
}

int zt_korvela_read_network(ZtKorvelaHandle device, _KorvelaNetwork* dst) {
    return read_part(device, dst, NETWORK);
}

int zt_korvela_write_network(ZtKorvelaHandle device, const _KorvelaNetwork* src) {
    return write_part(device, src, NETWORK);
}

int zt_korvela_read_info(ZtKorvelaHandle device, _KorvelaInfo* info) {
    if (device == nullptr || info == nullptr)
        return 0;
    Device& d = *as_device(device);
    uint32_t block = 0;
    int r = settings_blocks(d, SETTINGS_BLOCK, 1, block);
    if (r != 0)
        return r;
    info->VERSION_HI = uint8_t(d.version >> 8);
    info->VERSION_LO = uint16_t(d.version & 0xFF);
    info->RESERVED = 0;
    uint8_t buf[BLOCK_SIZE];
    r = d.read_blocks(buf, block, 1);
    if (r != 0)
        return r;
    std::memcpy(info->DEVICE_TEXT, buf + DEVICE_TEXT_AT, DEVICE_TEXT_SIZE);
    info->DEVICE_TEXT[DEVICE_TEXT_SIZE] = '\0';
    return 0;
}

int zt_korvela_read_fiscal(ZtKorvelaHandle device, void* dst) {
    if (device == nullptr || dst == nullptr)
        return 0;
    Device& d = *as_device(device);
    uint32_t first = 0, count = 0;
    const int r = fiscal_blocks(d, first, count);
    return r != 0 ? r : d.read_blocks(dst, first, count);
}

int zt_korvela_write_fiscal(ZtKorvelaHandle device, const void* src) {
    if (device == nullptr || src == nullptr)
        return 0;
    Device& d = *as_device(device);
    uint32_t first = 0, count = 0;
    const int r = fiscal_blocks(d, first, count);
    return r != 0 ? r : d.write_blocks(src, first, count);
}

int zt_korvela_send_key(ZtKorvelaHandle device, uint16_t key) {
    if (device == nullptr)
        return 0;
    return direct(*as_device(device), build_param_request(CMD_SEND_KEY, key));
}

int zt_korvela_send_string(ZtKorvelaHandle device, const char* data, uint16_t length) {
    if (device == nullptr)
        return 0;
    return direct(*as_device(device), build_param_request_with_data(CMD_SEND_STRING, length, data));
}

int zt_korvela_set_sync(ZtKorvelaHandle device, uint32_t value) {
    if (device == nullptr)
        return 0;
    return direct(*as_device(device), build_param_request(CMD_SET_SYNC, value));
}

int zt_korvela_get_sync(ZtKorvelaHandle device, uint32_t* out) {
    if (device == nullptr)
        return 0;
    Device& d = *as_device(device);
    const int r = direct(d, build_param_request(CMD_GET_SYNC, 0));
    if (r != 0)
        return r;
    // Parameter 1 stands at offset 12 whatever the reply's command: a status
    // reply with status 0 gives 0.
    *out = get_u32(d.reply_buf.get() + 12);
    return 0;
}

int zt_korvela_get_keylog(ZtKorvelaHandle device, void* dst) {
    if (device == nullptr || dst == nullptr)
        return 0;
    Device& d = *as_device(device);
    const int r = direct(d, build_param_request(CMD_GET_KEYLOG, 0));
    if (r != 0)
        return r;
    // The reply passed the check, so its length field is its size less the
    // head.  One that does not carry the whole log is refused rather than
    // copied past what arrived.
    const uint8_t* reply = d.reply_buf.get();
    const uint64_t size = uint64_t(get_u32(reply + zt::frame::kLengthAt)) + FRAME_HEAD;
    if (size < KEYLOG_AT + KEYLOG_SIZE)
        return ERR_DATA_LENGTH;
    std::memcpy(dst, reply + KEYLOG_AT, KEYLOG_SIZE);
    return 0;
}

} // extern "C"
