// Settings region, fiscal region and device identification against the
// simulated register: which blocks move, which bytes change, what is kept.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "SimFixture.h"

using korvela_sim::Behaviour;
using korvela_sim::Layout;

namespace {

// Command bytes for a block read and a block write, matched against the requests the simulator
// recorded.
constexpr uint8_t READ = 0xC2;
constexpr uint8_t WRITE = 0xC3;

class SettingsTest : public SimTest {
protected:
    // Standard layout: fiscal region at block 1, settings region from block 2.
    static constexpr uint32_t S = 2;

    // Fills blocks with a pattern that differs from block to block.
    Bytes seed(uint32_t first_block, uint32_t count, uint8_t salt) {
        // Byte i of the seeded run is i*7 + salt + first_block*13, modulo 256. For first_block 2
        // and salt 4, byte 0 is 30. The same bytes are written to the simulator and returned as
        // the expected image.
        Bytes b(std::size_t(count) * 256);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(i * 7 + salt + first_block * 13);
        sim().set_memory(first_block, 0, b);
        return b;
    }
    // XOR with 0xA0 keeps these bytes apart from seed's pattern, so written data is visible. For
    // salt 0, byte 1 is 0xA0^3 = 0xA3.
    static Bytes fresh(std::size_t n, uint8_t salt) {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = uint8_t(0xA0 ^ (i * 3 + salt));
        return b;
    }
};

using ReadFn = std::function<int(ZtKorvelaHandle, void*)>;
using WriteFn = std::function<int(ZtKorvelaHandle, const void*)>;

// Adapts a typed read export to a void* ReadFn, so that exports taking struct pointers fit in the
// same tables as byte-buffer exports.
template <typename T> ReadFn reader(int (*f)(ZtKorvelaHandle, T*)) {
    return [f](ZtKorvelaHandle d, void* p) { return f(d, static_cast<T*>(p)); };
}
template <typename T> WriteFn writer(int (*f)(ZtKorvelaHandle, const T*)) {
    return [f](ZtKorvelaHandle d, const void* p) { return f(d, static_cast<const T*>(p)); };
}

// A run of whole blocks that an export reads and writes, with its first block counted from the
// settings region start S.
struct WholeCase {
    const char* name;
    ReadFn read;
    WriteFn write;
    uint32_t block; // from the settings region's start
    uint32_t count;
};

// Block numbers are relative. For example, users at block 2 with count 2 covers absolute blocks 4
// and 5 when S is 2.
const WholeCase kWhole[] = {
    {"users", zt_korvela_read_users, zt_korvela_write_users, 2, 2},
    {"orginfo", zt_korvela_read_orginfo, zt_korvela_write_orginfo, 1, 1},
    {"depts", zt_korvela_read_depts, zt_korvela_write_depts, 4, 1},
    {"header", reader(zt_korvela_read_header), writer(zt_korvela_write_header), 7, 1},
    {"footer", reader(zt_korvela_read_footer), writer(zt_korvela_write_footer), 8, 1},
};

TEST_F(SettingsTest, WholeBlocksMoveInOneCommand) {
    start();
    for (const auto& c : kWhole) {
        SCOPED_TRACE(c.name);
        const Bytes before = seed(S, 9, uint8_t(c.block));
        sim().clear_received();

        // The destination is one byte longer than the data and ends in a 0x5A guard.
        Bytes dst(c.count * 256 + 1, 0x5A);
        ASSERT_EQ(c.read(dev(), dst.data()), 0);
        // This is the run's offset inside the seeded image; for users it is 2*256 = 512.
        const std::size_t at = c.block * 256;
        EXPECT_EQ(Bytes(dst.begin(), dst.end() - 1),
                  Bytes(before.begin() + at, before.begin() + at + c.count * 256));
        EXPECT_EQ(dst.back(), 0x5A);

        const Bytes src = fresh(c.count * 256, uint8_t(c.block));
        ASSERT_EQ(c.write(dev(), src.data()), 0);
        Bytes expected = before;
        std::copy(src.begin(), src.end(), expected.begin() + at);
        // The whole 9-block region is compared, so blocks around the written run must be
        // unchanged.
        EXPECT_EQ(sim().memory(S, 9), expected);
        // Whole-block exports send exactly one read and one write of the covered blocks, with no
        // read before the write.
        EXPECT_EQ(requests(),
                  (std::vector<Req>{{READ, S + c.block, c.count}, {WRITE, S + c.block, c.count}}));
    }
}

// An export that covers only some bytes of one block; spans list (offset, length) pairs, packed
// back to back in the caller's buffer.
struct PartCase {
    const char* name;
    ReadFn read;
    WriteFn write;
    uint32_t block;
    std::vector<std::pair<std::size_t, std::size_t>> spans; // (at, size) in block order
};

// For limits, 2 bytes at offset 32 and 36 bytes at offset 44 make a 38-byte caller buffer.
const PartCase kParts[] = {
    {"taxes", zt_korvela_read_taxes, zt_korvela_write_taxes, 6, {{0, 120}}},
    {"limits", zt_korvela_read_limits, zt_korvela_write_limits, 0, {{32, 2}, {44, 36}}},
    {"usercfg", reader(zt_korvela_read_usercfg), writer(zt_korvela_write_usercfg), 0, {{80, 2}}},
    {"network", reader(zt_korvela_read_network), writer(zt_korvela_write_network), 0, {{16, 16}}},
};

TEST_F(SettingsTest, PartsOfABlockMoveOnlyTheirBytes) {
    start();
    for (const auto& c : kParts) {
        SCOPED_TRACE(c.name);
        std::size_t size = 0;
        for (const auto& s : c.spans)
            size += s.second;
        const Bytes before = seed(S, 9, 0x11);
        const std::size_t base = c.block * 256;
        sim().clear_received();

        // The destination holds exactly the packed spans plus a 0x5A guard byte.
        Bytes dst(size + 1, 0x5A);
        ASSERT_EQ(c.read(dev(), dst.data()), 0);
        Bytes want;
        for (const auto& s : c.spans)
            want.insert(want.end(), before.begin() + base + s.first,
                        before.begin() + base + s.first + s.second);
        want.push_back(0x5A);
        EXPECT_EQ(dst, want);
        // A partial read fetches the whole block once.
        EXPECT_EQ(requests(), (std::vector<Req>{{READ, S + c.block, 1}}));

        sim().clear_received();
        const Bytes src = fresh(size, 0x22);
        ASSERT_EQ(c.write(dev(), src.data()), 0);
        Bytes expected = before;
        // from walks the packed source. For limits, source bytes 0..1 land at 32..33 and bytes
        // 2..37 at 44..79.
        std::size_t from = 0;
        for (const auto& s : c.spans) {
            std::copy(src.begin() + from, src.begin() + from + s.second,
                      expected.begin() + base + s.first);
            from += s.second;
        }
        EXPECT_EQ(sim().memory(S, 9), expected);
        // A partial write reads the block, patches its spans and writes the whole block back, so
        // the bytes between spans keep their values.
        EXPECT_EQ(requests(), (std::vector<Req>{{READ, S + c.block, 1}, {WRITE, S + c.block, 1}}));
    }
}

TEST_F(SettingsTest, LimitsFromTheCodecClearTheUnusedBytes) {
    start();
    const Bytes before = seed(S, 1, 0x33);
    _KorvelaLimits limits{};
    limits.DEPT_COUNT = 16;
    limits.DEFAULT_DEPT = 3;
    limits.MAX_PRICE = 1000000;
    uint8_t packed[38];
    // The codec packs the limits into the same 38-byte span layout that write_limits expects.
    zt_korvela_pack_limits(packed, &limits);
    ASSERT_EQ(zt_korvela_write_limits(dev(), packed), 0);
    const Bytes after = sim().memory(S, 1);
    // DEFAULT_DEPT lands at offset 32 and DEPT_COUNT at 33.
    EXPECT_EQ(after[32], 3);
    EXPECT_EQ(after[33], 16);
    // Offsets 52..59 come from the second span's bytes 8..15, which the codec leaves zero for
    // these limits.
    EXPECT_EQ(Bytes(after.begin() + 52, after.begin() + 60), Bytes(8, 0));
    // Offsets 34..43 lie between the two spans and keep their seeded bytes.
    EXPECT_EQ(Bytes(after.begin() + 34, after.begin() + 44),
              Bytes(before.begin() + 34, before.begin() + 44));
}

TEST_F(SettingsTest, FailedReadOfAPartialWriteWritesNothing) {
    start();
    const Bytes before = seed(S, 9, 0x44);
    sim().push(Behaviour::with_status(7));
    const Bytes src = fresh(120, 1);
    // The status-7 reply to the preparatory read stops the write: only the READ is recorded and
    // memory stays as seeded.
    EXPECT_EQ(zt_korvela_write_taxes(dev(), src.data()), ZT_KORVELA_ERR_DEVICE_STATUS);
    EXPECT_EQ(requests(), (std::vector<Req>{{READ, S + 6, 1}}));
    EXPECT_EQ(sim().memory(S, 9), before);

    // A failed part read leaves the caller's buffer as it was.
    sim().push(Behaviour::with_status(7));
    Bytes dst(16, 0x5A);
    EXPECT_EQ(zt_korvela_read_network(dev(), reinterpret_cast<_KorvelaNetwork*>(dst.data())),
              ZT_KORVELA_ERR_DEVICE_STATUS);
    // The caller's buffer is copied into only after a successful read.
    EXPECT_EQ(dst, Bytes(16, 0x5A));
}

// Every settings and fiscal export, as (read or write, buffer) -> result.
std::vector<std::pair<std::string, std::function<int(ZtKorvelaHandle, uint8_t*)>>> all_exports() {
    // Whole-block and partial exports each contribute a read and a write entry; info has only a
    // read, so it is added by itself.
    std::vector<std::pair<std::string, std::function<int(ZtKorvelaHandle, uint8_t*)>>> out;
    for (const auto& c : kWhole) {
        out.emplace_back(std::string("read ") + c.name, c.read);
        out.emplace_back(std::string("write ") + c.name, c.write);
    }
    for (const auto& c : kParts) {
        out.emplace_back(std::string("read ") + c.name, c.read);
        out.emplace_back(std::string("write ") + c.name, c.write);
    }
    out.emplace_back("info", [](ZtKorvelaHandle d, uint8_t* b) {
        return zt_korvela_read_info(d, reinterpret_cast<_KorvelaInfo*>(b));
    });
    return out;
}

TEST_F(SettingsTest, NoSettingsRegionGivesNoRegionWithoutAnExchange) {
    // With settings_blocks 0 the map has a settings entry of size zero.
    start(Layout::standard(500, 64, 256, /*settings_blocks=*/0));
    for (auto& [name, call] : all_exports()) {
        SCOPED_TRACE(name);
        Bytes buf(512, 0x5A);
        // ZT_KORVELA_ERR_NO_REGION is decided before any exchange, and the 512-byte buffer stays
        // all 0x5A.
        EXPECT_EQ(call(dev(), buf.data()), ZT_KORVELA_ERR_NO_REGION);
        EXPECT_EQ(buf, Bytes(512, 0x5A));
    }
    EXPECT_EQ(sim().received_count(), 0u);
}

TEST_F(SettingsTest, NullHandleOrBufferSendsNothing) {
    start();
    for (auto& [name, call] : all_exports()) {
        SCOPED_TRACE(name);
        Bytes buf(512);
        // Both a null handle and a null buffer return 0 without sending anything.
        EXPECT_EQ(call(nullptr, buf.data()), 0);
        EXPECT_EQ(call(dev(), nullptr), 0);
    }
    // Fiscal read and write follow the same null rule.
    EXPECT_EQ(zt_korvela_read_fiscal(dev(), nullptr), 0);
    EXPECT_EQ(zt_korvela_write_fiscal(nullptr, "x"), 0);
    EXPECT_EQ(sim().received_count(), 0u);
}

TEST_F(SettingsTest, ShortSettingsRegionRefusesBlocksPastItsEnd) {
    // Blocks past the region belong to the next region: they are not touched.
    start(Layout::standard(500, 64, 256, /*settings_blocks=*/4));
    // Blocks 1..20 reach from the fiscal block through the settings region into the next one, so
    // any stray write would show.
    const Bytes before = sim().memory(1, 20);
    Bytes buf(512, 0x5A);
    EXPECT_EQ(zt_korvela_read_users(dev(), buf.data()), 0);
    EXPECT_EQ(zt_korvela_write_depts(dev(), buf.data()), ZT_KORVELA_ERR_RANGE);
    EXPECT_EQ(zt_korvela_read_taxes(dev(), buf.data()), ZT_KORVELA_ERR_RANGE);
    EXPECT_EQ(zt_korvela_write_footer(dev(), reinterpret_cast<_KorvelaTextBlock*>(buf.data())),
              ZT_KORVELA_ERR_RANGE);
    // Only the users read went out; the out-of-range calls were refused without an exchange.
    EXPECT_EQ(requests(), (std::vector<Req>{{READ, S + 2, 2}}));
    EXPECT_EQ(sim().memory(1, 20), before);
}

TEST_F(SettingsTest, DeviceInfo) {
    Layout l = Layout::standard();
    // The version is stored in bytes 4..5 of block 0 of the simulated map.
    l.version = 0x0A0B;
    start(l);
    Bytes block(256, 0);
    const std::string text = "KRV-01234567";
    // Twelve characters at offset 4 fill bytes 4..15 of settings block 0, and 'X' sits at byte 16.
    std::copy(text.begin(), text.end(), block.begin() + 4);
    block[16] = 'X'; // the byte after the text is not taken
    sim().set_memory(S, 0, block);

    _KorvelaInfo info;
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_EQ(zt_korvela_read_info(dev(), &info), 0);
    // DEVICE_TEXT is 13 bytes: the 12 characters and then a NUL where the block holds 'X'.
    EXPECT_EQ(std::string(info.DEVICE_TEXT, sizeof info.DEVICE_TEXT), text + '\0');
    EXPECT_EQ(info.VERSION_HI, 0x0A);
    EXPECT_EQ(info.VERSION_LO, 0x0B);
    EXPECT_EQ(info.RESERVED, 0);

    std::memset(&info, 0xEE, sizeof info);
    sim().push(Behaviour::with_status(1));
    EXPECT_EQ(zt_korvela_read_info(dev(), &info), ZT_KORVELA_ERR_DEVICE_STATUS);
    // After the failed read the text bytes keep 0xEE, while the version and reserved fields are
    // still set.
    EXPECT_EQ(std::string(info.DEVICE_TEXT, sizeof info.DEVICE_TEXT), std::string(13, '\xEE'));
    EXPECT_EQ(info.VERSION_HI, 0x0A);
    EXPECT_EQ(info.VERSION_LO, 0x0B);
    EXPECT_EQ(info.RESERVED, 0);
}

TEST_F(SettingsTest, FiscalRegionMovesWhole) {
    // Fiscal starts at block 1 with 3 blocks, so the settings region here begins at block 4.
    start(Layout::standard(500, 64, 256, 9, /*fiscal_blocks=*/3));
    const Bytes before = seed(1, 3, 0x55);
    Bytes dst(3 * 256, 0);
    ASSERT_EQ(zt_korvela_read_fiscal(dev(), dst.data()), 0);
    EXPECT_EQ(dst, before);
    const Bytes src = fresh(3 * 256, 9);
    ASSERT_EQ(zt_korvela_write_fiscal(dev(), src.data()), 0);
    EXPECT_EQ(sim().memory(1, 3), src);
    // The fiscal region moves in one 3-block read and one 3-block write starting at block 1.
    EXPECT_EQ(requests(), (std::vector<Req>{{READ, 1, 3}, {WRITE, 1, 3}}));
}

TEST_F(SettingsTest, NoFiscalRegionGivesNoRegion) {
    start(Layout::standard(500, 64, 256, 9, /*fiscal_blocks=*/0));
    Bytes buf(256, 0x5A);
    // With no fiscal region, both calls refuse without an exchange and leave the buffer alone.
    EXPECT_EQ(zt_korvela_read_fiscal(dev(), buf.data()), ZT_KORVELA_ERR_NO_REGION);
    EXPECT_EQ(zt_korvela_write_fiscal(dev(), buf.data()), ZT_KORVELA_ERR_NO_REGION);
    EXPECT_EQ(buf, Bytes(256, 0x5A));
    EXPECT_EQ(sim().received_count(), 0u);
}

} // namespace
