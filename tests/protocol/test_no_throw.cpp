// No C++ exception leaves libztkorvela: under allocation failure every
// function gives its documented failure value and sends nothing half-made.
#include <gtest/gtest.h>

#include <functional>

#include "FailingNew.h"
#include "SimFixture.h"

using test::FailingAllocations;

namespace {

class NoThrowTest : public SimTest {};

TEST_F(NoThrowTest, OpenWithoutMemoryGivesNull) {
    start();
    // d starts as a non-null value, so the check below shows that open wrote a null and not that d
    // was never assigned.
    ZtKorvelaHandle d = reinterpret_cast<ZtKorvelaHandle>(1);
    {
        // The failing allocations are confined to this brace block, so only the open call meets
        // them and the EXPECT_EQ afterwards runs normally.
        FailingAllocations fail;
        d = zt_korvela_open("127.0.0.1", sim().port());
    }
    EXPECT_EQ(d, nullptr);
}

TEST_F(NoThrowTest, RequestsThatCannotBeBuiltGiveShortReplyAndSendNothing) {
    start();
    // The 2048 bytes of 0x11 serve as source or destination for every call below, and are large
    // enough for each of them.
    Bytes buf(32 * 64, 0x11);
    uint32_t sync = 0;
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"read goods", [&] { return zt_korvela_read_goods(dev(), buf.data(), 0, 32); }},
        {"write goods", [&] { return zt_korvela_write_goods(dev(), buf.data(), 0, 32); }},
        {"erase goods", [&] { return zt_korvela_erase_goods(dev()); }},
        {"read users", [&] { return zt_korvela_read_users(dev(), buf.data()); }},
        {"send key", [&] { return zt_korvela_send_key(dev(), 5); }},
        {"send string", [&] { return zt_korvela_send_string(dev(), "abc", 3); }},
        {"get sync", [&] { return zt_korvela_get_sync(dev(), &sync); }},
        {"key log", [&] { return zt_korvela_get_keylog(dev(), buf.data()); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        int result = 0;
        {
            FailingAllocations fail;
            // The result is stored inside the failing scope and checked outside it.
            result = call();
        }
        EXPECT_EQ(result, ZT_KORVELA_ERR_SHORT_REPLY);
    }
    // Across all eight failed calls, not one frame reached the simulator.
    EXPECT_EQ(sim().received_count(), 0u);
    // With memory back the device works as before.
    EXPECT_EQ(zt_korvela_read_goods(dev(), buf.data(), 0, 4), 0);
    // Exactly one frame: once memory is back, the read of 4 goods is sent and answered.
    EXPECT_EQ(sim().received_count(), 1u);
}

} // namespace
