// Exported functions of libztkorvela: open and close, and the goods, shift
// summary and operation-log access built on the device's block operations.
#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <new>

#include "Device.h"
#include "zt_korvela.h"

using namespace ztkorvela;

namespace {

constexpr uint32_t MAX_BLOCKS_PER_COMMAND = 4;
constexpr uint32_t GOODS_RECORD = 64;
constexpr uint32_t GOODS_PER_BLOCK = BLOCK_SIZE / GOODS_RECORD;
constexpr uint32_t OPERLOG_RECORD = 32;
constexpr uint32_t SUMMARY_SIZE = 162;

// Every handle open returned and close has not yet removed, in the order of
// opening.  Nothing looks handles up in it; it is locked so that threads
// may open and close devices at the same time.
struct DeviceList {
    std::mutex lock;
    std::list<Device*> devices;
};

DeviceList& device_list() {
    static DeviceList list;
    return list;
}

uint32_t absolute(const Device::RegionSpan& reg, uint64_t relative) {
    return uint32_t(reg.first) + uint32_t(relative);
}

// Reads `count` records of `size` bytes from record index `first` of a
// region into dst: the touched blocks in ascending order, at most four per
// command, skipping the records before `first` and copying no more than
// are wanted.  ERR_RANGE, before any exchange, when the last touched block
// lies outside the region.
int read_records(Device& d, const Device::RegionSpan& reg, uint32_t size, uint64_t first,
                 uint64_t count, uint8_t* dst) {
    const uint32_t per_block = BLOCK_SIZE / size;
    const uint64_t last_block = (first + count - 1) / per_block;
    if (last_block >= reg.count)
        return ERR_RANGE;
    uint8_t buf[MAX_BLOCKS_PER_COMMAND * BLOCK_SIZE];
    uint64_t skip = first % per_block;
    uint64_t wanted = count;
    for (uint64_t block = first / per_block; block <= last_block;) {
        const uint32_t n =
            uint32_t(std::min<uint64_t>(MAX_BLOCKS_PER_COMMAND, last_block - block + 1));
        const int r = d.read_blocks(buf, absolute(reg, block), n);
        if (r != 0)
            return r;
        const uint64_t take = std::min<uint64_t>(n * per_block - skip, wanted);
        std::memcpy(dst, buf + skip * size, take * size);
        dst += take * size;
        wanted -= take;
        skip = 0;
        block += n;
    }
    return 0;
}

// Replaces `n` records of one block from position `at`, keeping the others.
int patch_block(Device& d, uint32_t block, uint32_t at, const uint8_t* src, uint32_t n) {
    uint8_t buf[BLOCK_SIZE];
    const int r = d.read_blocks(buf, block, 1);
    if (r != 0)
        return r;
    std::memcpy(buf + at * GOODS_RECORD, src, n * GOODS_RECORD);
    return d.write_blocks(buf, block, 1);
}

} // namespace

extern "C" {

ZTKORVELA_API ZtKorvelaHandle zt_korvela_open(const char* host, uint16_t port) {
    // Out of memory gives null: no exception leaves the library.
    ZtIpHandle client = zt_ip_open(host ? host : "", port);
    if (!client)
        return nullptr;
    auto* d = new (std::nothrow) Device(client);
    if (!d) {
        zt_ip_close(client);
        return nullptr;
    }
    // A failed map read is not reported here: the regions stay empty and
    // every region operation later says so.
    if (zt_ip_getlasterror(d->client) == 0)
        d->read_memory_map();
    auto& list = device_list();
    try {
        std::lock_guard<std::mutex> lk(list.lock);
        list.devices.push_back(d);
    } catch (...) {
        delete d;
        return nullptr;
    }
    return reinterpret_cast<ZtKorvelaHandle>(d);
}

ZTKORVELA_API void zt_korvela_close(ZtKorvelaHandle device) {
    if (!device)
        return;
    {
        auto& list = device_list();
        std::lock_guard<std::mutex> lk(list.lock);
        list.devices.remove(as_device(device));
    }
    delete as_device(device);
}

ZTKORVELA_API int zt_korvela_getlasterror(ZtKorvelaHandle device) {
    return device ? zt_ip_getlasterror(as_device(device)->client) : 0;
}

ZTKORVELA_API int zt_korvela_read_goods(ZtKorvelaHandle device, void* dst, uint16_t first,
                                        uint16_t count) {
    if (!device || !dst || count == 0)
        return 0;
    Device& d = *as_device(device);
    const auto& reg = d.region(REGION_GOODS);
    if (reg.count == 0)
        return ERR_NO_REGION;
    return read_records(d, reg, GOODS_RECORD, first, count, static_cast<uint8_t*>(dst));
}

ZTKORVELA_API int zt_korvela_write_goods(ZtKorvelaHandle device, const void* src, uint16_t first,
                                         uint16_t count) {
    if (!device || !src || count == 0)
        return 0;
    Device& d = *as_device(device);
    const auto& reg = d.region(REGION_GOODS);
    if (reg.count == 0)
        return ERR_NO_REGION;
    if ((uint32_t(first) + count - 1) / GOODS_PER_BLOCK >= reg.count)
        return ERR_RANGE;

    // A partial head block, whole blocks straight from the source, and a
    // partial tail block; the partial ones are read first so the records
    // outside the range keep their values.
    const uint32_t head = first % GOODS_PER_BLOCK;
    const uint32_t h = head == 0 ? 0 : std::min<uint32_t>(count, GOODS_PER_BLOCK - head);
    uint32_t whole = (count - h) / GOODS_PER_BLOCK;
    const uint32_t tail = (count - h) % GOODS_PER_BLOCK;
    const auto* p = static_cast<const uint8_t*>(src);
    uint32_t block = first / GOODS_PER_BLOCK;
    int r = 0;
    if (h > 0) {
        r = patch_block(d, absolute(reg, block), head, p, h);
        if (r != 0)
            return r;
        p += h * GOODS_RECORD;
        ++block;
    }
    while (whole > 0) {
        const uint32_t n = std::min(whole, MAX_BLOCKS_PER_COMMAND);
        r = d.write_blocks(p, absolute(reg, block), n);
        if (r != 0)
            return r;
        p += n * BLOCK_SIZE;
        block += n;
        whole -= n;
    }
    if (tail > 0)
        r = patch_block(d, absolute(reg, block), 0, p, tail);
    return r;
}

ZTKORVELA_API int zt_korvela_erase_goods(ZtKorvelaHandle device) {
    if (!device)
        return 0;
    Device& d = *as_device(device);
    const auto& reg = d.region(REGION_GOODS);
    if (reg.count == 0)
        return ERR_NO_REGION;
    return d.erase_blocks(reg.first, reg.count);
}

ZTKORVELA_API int zt_korvela_read_summary(ZtKorvelaHandle device, void* dst) {
    if (!device || !dst)
        return 0;
    Device& d = *as_device(device);
    const auto& reg = d.region(REGION_SHIFTS);
    if (reg.count == 0)
        return ERR_NO_REGION;
    auto* out = static_cast<uint8_t*>(dst);
    uint8_t buf[MAX_BLOCKS_PER_COMMAND * BLOCK_SIZE];
    for (uint32_t block = 0; block < reg.count;) {
        const uint32_t n = std::min<uint32_t>(MAX_BLOCKS_PER_COMMAND, reg.count - block);
        const int r = d.read_blocks(buf, absolute(reg, block), n);
        if (r != 0)
            return r;
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(out + SUMMARY_SIZE * (block + i), buf + BLOCK_SIZE * i, SUMMARY_SIZE);
        block += n;
    }
    return 0;
}

ZTKORVELA_API int zt_korvela_read_operlog(ZtKorvelaHandle device, void* dst, uint32_t offset,
                                          uint32_t length) {
    if (!device || !dst || length == 0)
        return 0;
    Device& d = *as_device(device);
    const auto& reg = d.region(REGION_OPERLOG);
    if (reg.count == 0)
        return ERR_NO_REGION;
    const uint32_t count = length / OPERLOG_RECORD;
    if (count == 0)
        return 0;
    return read_records(d, reg, OPERLOG_RECORD, offset / OPERLOG_RECORD, count,
                        static_cast<uint8_t*>(dst));
}

} // extern "C"
