// One TCP/IPv4 client connection with its receiving thread.
//
// The receiving thread moves every chunk it receives into the receive FIFO and
// sets data_event.  An exchange (Exchange) sends a request with the reply hold
// on, waits for data_event or closed_event, takes what the FIFO holds and sets
// release_event, which lets the holding receiving thread receive again.
#pragma once

#include "zt/Event.h"
#include "zt/Thread.h"
#include "ztutils.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <netinet/in.h>

class IpClient : public zt::Thread {
public:
    IpClient();
    ~IpClient() override;

    void Connect(const char* host, uint16_t port);
    void Disconnect(bool signal);
    int SetBufferSize(int size);
    int SendData(const void* data, int length, uint32_t holdTimeout, bool holdOn);
    int TakeData(void* destination, int capacity);
    // The request-and-reply exchange: the reply's byte count, or 0 when none
    // came within timeoutMs or the connection is (or becomes) lost.  A reply
    // that starts like a register frame is awaited whole (within timeoutMs).
    int Exchange(const void* request, int length, void* reply, int capacity, uint32_t timeoutMs);
    // Ends the connection and its receiving thread; the object may then be
    // deleted.  Returns promptly in every state.
    void Close();

    int BufferSize() const { return buffer_size.load(); }
    int LastError() const { return last_error.load(); }

protected:
    void Execute() override;

private:
    // The receive FIFO and the array every receive reads into.  Shared with
    // the receiving thread, so that a buffer change on a live connection
    // never frees what a receive in progress is writing to.
    struct RxBuffer {
        ~RxBuffer() { zt_buf_close(rx_fifo); }
        ByteFifo rx_fifo = nullptr;
        std::unique_ptr<unsigned char[]> scratch;
    };

    std::shared_ptr<RxBuffer> CurrentBuffer();
    // The send loop; the caller holds lock.  lost tells whether the
    // connection was found lost.
    int SendLocked(const void* data, int length, uint32_t holdTimeout, bool holdOn, bool& lost);
    void CloseSocketFailed(int error);
    static bool IsLostConnectionError(int error);
    // Adds to reply[0..got) what the receive FIFO holds of the reply; returns
    // the new count.
    int TakeReply(unsigned char* reply, int got, int capacity);

    std::mutex lock;
    int sock = -1;      // -1 once disconnected; guarded by lock
    int socket_fd = -1; // the descriptor itself, closed only when no thread uses it
    sockaddr_in addr{};
    std::atomic<int> last_error{0};
    std::atomic<uint32_t> hold_timeout{0};
    std::shared_ptr<RxBuffer> rx; // null after a failed SetBufferSize; guarded by lock
    std::atomic<int> buffer_size{0};
    std::atomic<bool> starting{false};
    std::atomic<bool> connected{false};
    std::atomic<bool> hold{false};
    // Received bytes the FIFO had no room for yet, in pending->scratch; lock.
    std::shared_ptr<RxBuffer> pending;
    int pending_off = 0;
    int pending_len = 0;
    bool holding = false; // receiving thread waits (or is about to) for release_event; lock
    zt::Event data_event;
    zt::Event closed_event;
    zt::Event release_event;
    zt::Event started_event; // the receiving thread has begun
    zt::Event room_event;    // bytes were taken or the buffer changed: room to receive
};
