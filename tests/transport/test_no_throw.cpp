// No C++ exception leaves the C interfaces of libztutils and libztip: under
// allocation failure every function gives its documented failure value.

#include "FailingNew.h"
#include "Ipclient.h"
#include "ScriptedPeer.h"
#include "zt_ip.h"
#include "ztutils.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using test::Bytes;
using test::FailingAllocations;

constexpr size_t kLarge = size_t(1) << 30; // well below what a test needs otherwise

TEST(NoThrow, FifoThatCannotBeMadeIsZero) {
    ByteFifo fifo = nullptr;
    {
        FailingAllocations fail(kLarge);
        fifo = zt_buf_open(1, INT_MAX);
        EXPECT_GE(fail.refused(), 1u); // the buffer was asked for and refused
    }
    EXPECT_EQ(fifo, nullptr);
    {
        FailingAllocations fail;
        fifo = zt_buf_open(1, 16);
    }
    EXPECT_EQ(fifo, nullptr);
    // Memory back: FIFOs come again.
    fifo = zt_buf_open(1, 16);
    ASSERT_NE(fifo, nullptr);
    zt_buf_close(fifo);
}

TEST(NoThrow, BufferSizeThatCannotBeMadeIsZeroAndExchangesGoOn) {
    const Bytes reply = test::Frame(30, 0x55);
    test::ScriptedPeer peer(20, [&](const Bytes&, int) { return test::Step{reply}; });
    ZtIpHandle h = zt_ip_open("127.0.0.1", peer.port());
    ASSERT_EQ(zt_ip_getlasterror(h), 0);
    for (int size : {INT_MAX - 1, INT_MAX}) {
        int result = -1;
        {
            FailingAllocations fail(kLarge);
            result = zt_ip_setbuffersize(h, size);
            EXPECT_GE(fail.refused(), 1u);
        }
        EXPECT_EQ(result, 0) << size;
    }
    // The connection is left without a receive buffer, but an exchange reads
    // its reply itself.
    const Bytes request(20, 1);
    Bytes got(64);
    EXPECT_EQ(zt_ip_sendrecv(h, request.data(), 20, got.data(), 64, 2000), int(reply.size()));
    EXPECT_EQ(Bytes(got.begin(), got.begin() + reply.size()), reply);
    EXPECT_EQ(zt_ip_setbuffersize(h, 4096), 4096);
    zt_ip_close(h);
}

TEST(NoThrow, OpenWithoutMemoryGivesNull) {
    test::ScriptedPeer peer(20, [](const Bytes&, int) { return test::Step{}; });
    // Allocations of at least `from` bytes fail, so that open fails at each
    // of its large allocations in turn: the connection object, the receive
    // buffer (65536 bytes), the scratch array (65537).  Only the first is
    // fatal; without the others the connection comes up without a buffer.
    struct Case {
        const char* failing;
        size_t from;
        bool null;
        int bufferSize;
    };
    const Case cases[] = {
        {"every allocation", 0, true, 0},
        {"the connection object", sizeof(IpClient), true, 0},
        {"the receive buffer", sizeof(IpClient) + 1, false, 0},
        {"the scratch array", 65537, false, 0},
        {"nothing", 65538, false, 65536},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.failing);
        ZtIpHandle h = reinterpret_cast<ZtIpHandle>(1);
        size_t refused = 0;
        {
            FailingAllocations fail(k.from);
            h = zt_ip_open("127.0.0.1", peer.port());
            refused = fail.refused();
        }
        EXPECT_EQ(refused > 0, k.bufferSize == 0);
        ASSERT_EQ(h == nullptr, k.null);
        if (!k.null) {
            EXPECT_EQ(zt_ip_getbuffersize(h), k.bufferSize);
            EXPECT_EQ(zt_ip_getlasterror(h), 0);
        }
        zt_ip_close(h);
    }
}

} // namespace
