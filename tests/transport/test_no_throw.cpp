// No C++ exception leaves the C interfaces of libztutils and libztip: under
// allocation failure every function gives its documented failure value.

#include "FailingNew.h"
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
    // Every allocation of this thread fails, then only the larger ones, so
    // that open fails at each of its steps in turn.
    for (size_t from : {size_t(0), size_t(64), size_t(1024), size_t(60000)}) {
        ZtIpHandle h = reinterpret_cast<ZtIpHandle>(1);
        {
            FailingAllocations fail(from);
            h = zt_ip_open("127.0.0.1", peer.port());
        }
        if (h != nullptr) { // made, but without the buffer that was refused
            EXPECT_EQ(zt_ip_getbuffersize(h), 0) << from;
        }
        zt_ip_close(h);
    }
    ZtIpHandle h = nullptr;
    {
        FailingAllocations fail;
        h = zt_ip_open("127.0.0.1", peer.port());
    }
    EXPECT_EQ(h, nullptr);
}

} // namespace
