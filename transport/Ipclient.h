// One TCP/IPv4 client connection with its receiving thread.
//
// Outside an exchange the receiving thread moves every chunk that arrives
// into the receive FIFO, where zt_ip_recv takes it, and sets data_event.
// During an exchange (Exchange) it stands aside: the exchanging thread waits
// on the socket and reads the reply itself, so the reply reaches the caller
// without a hand-off between threads, which would cost a wake-up per reply.
// At the end the exchange sets release_event and the receiving thread goes on.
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
    // came within timeoutMs or the connection is (or becomes) lost.
    int Exchange(const void* request, int length, void* reply, int capacity, uint32_t timeoutMs);
    // Ends the connection and its receiving thread; the object may then be
    // deleted.  Returns promptly in every state.
    void Close();

    int BufferSize() const { return buffer_size.load(); }
    int LastError() const { return last_error.load(); }

protected:
    void Execute() override;

private:
    // The send loop; the caller holds lock.  lost tells whether the
    // connection was found lost.
    int SendLocked(const void* data, int length, uint32_t holdTimeout, bool holdOn, bool& lost);
    void CloseSocketFailed(int error);
    static bool IsLostConnectionError(int error);
    // Drops what the socket holds unread; the caller holds lock.  True when
    // it found the connection closed by the peer.
    bool DrainSocketLocked();
    // Reads what the socket holds into reply[got..capacity).  Returns the new
    // count, or -1 when the connection was found lost.
    int ReceiveReply(unsigned char* reply, int got, int capacity);

    std::mutex lock;
    int sock = -1;      // -1 once disconnected; guarded by lock
    int socket_fd = -1; // the descriptor itself, closed only when no thread uses it
    sockaddr_in addr{};
    std::atomic<int> last_error{0};
    std::atomic<uint32_t> hold_timeout{0};
    ByteFifo rx_fifo = nullptr;               // lock
    std::unique_ptr<unsigned char[]> scratch; // lock
    std::atomic<int> buffer_size{0};
    std::atomic<bool> starting{false};
    std::atomic<bool> connected{false};
    std::atomic<bool> hold{false};
    bool holding = false; // receiving thread waits (or is about to) for release_event; lock
    std::atomic<bool> exchanging{false}; // an exchange reads the socket; set under lock
    zt::Event data_event;
    zt::Event closed_event;
    zt::Event release_event;
    zt::Event started_event; // the receiving thread has begun
    zt::Event room_event;    // bytes were taken or the buffer changed: room to receive
};
