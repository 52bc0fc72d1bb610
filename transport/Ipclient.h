// One TCP/IPv4 client connection with its receiving thread.  Who reads the
// socket when is described at the top of Ipclient.cpp.
#pragma once

#include "zt/Event.h"
#include "zt/Thread.h"
#include "ztutils.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/types.h>

class IpClient : public zt::Thread {
public:
    // How long a connect may take before it gives up with 10060.
    static constexpr uint32_t kConnectBoundMs = 21000;
    // How long a plain send (SendData) may take before it gives up with 10060.
    static constexpr uint32_t kSendBoundMs = 10000;

    IpClient();
    ~IpClient() override;

    void Connect(const char* host, uint16_t port);
    void Disconnect();
    int SetBufferSize(int size);
    int SendData(const void* data, int length, uint32_t holdTimeout, bool holdOn);
    int TakeData(void* destination, int capacity);
    // The request-and-reply exchange: the reply's byte count, or 0 when none
    // came within timeoutMs or the connection is (or becomes) lost.  A
    // reconnect of a stale connection is part of it and shares timeoutMs.
    int Exchange(const void* request, int length, void* reply, int capacity, uint32_t timeoutMs);
    // Ends the connection and its receiving thread; the object may then be
    // deleted.  Returns promptly in every state.  Not while another thread is
    // inside a call on this object.
    void Close();

    int BufferSize() const { return buffer_size.load(); }
    int LastError() const { return last_error.load(); }

    // The bound of a connect, and of any reconnect (an exchange with a
    // time-out bounds its reconnect by that too); only tests lower it.
    uint32_t connect_bound_ms = kConnectBoundMs;
    // The bound of a plain send; only tests lower it.
    uint32_t send_bound_ms = kSendBoundMs;

protected:
    void Execute() override;

private:
    using Clock = std::chrono::steady_clock;

    // The send loop; the caller holds lock.  Gives up at `deadline` (none:
    // only when the peer closes).  error is 0 when everything went out, else
    // the Winsock code that stopped it (also kept in last_error); 10060 when
    // the deadline passed.
    int SendLocked(const void* data, int length, uint32_t holdTimeout, bool holdOn,
                   std::optional<Clock::time_point> deadline, int& error);
    void CloseSocketFailed(int fd, int error);
    static bool IsLostConnectionError(int error);
    // The socket in use met its end (the peer closed or reset it, or an
    // error): `error` becomes the last error.  A stale connection is left for
    // the next exchange to replace; a live one is lost.  The caller holds
    // lock and has just used the socket under that same hold.
    void EndLocked(int error);
    // Marks the connection lost and wakes whoever waits on its socket; the
    // caller holds lock.
    void LoseLocked(bool abortive);
    // Wakes a poll on the socket and ends the connection: abortive, with a
    // reset that drops the bytes still queued here; otherwise in order.  The
    // descriptor itself is closed later, when no thread uses it.
    void StopSocketLocked(bool abortive);
    // Whether bytes nobody asked for wait in the FIFO or the socket; the
    // caller holds lock.
    enum class Unasked { None, Bytes, PeerClosed };
    Unasked UnaskedBytesLocked();
    // Replaces the socket by a new connection to addr, giving up after
    // boundMs, so that nothing sent for an earlier request can reach the next
    // one.  The caller holds lock in `guard` and has set exchanging.  False
    // when the connection is lost.
    bool ReconnectLocked(std::unique_lock<std::mutex>& guard, uint32_t boundMs);
    // How long a reconnect made for an exchange ending at deadline (none:
    // without limit) may take.
    uint32_t ReconnectBound(std::optional<Clock::time_point> deadline) const;
    // The reply's byte count once the exchange has read `got` bytes: one
    // frame, or what came; marks the connection stale unless exactly one
    // whole frame came.  The caller holds lock.
    int TakeOneFrameLocked(const unsigned char* reply, int got);
    // What the receiving thread does next; the caller holds lock.
    enum class ReceiverStep { Poll, StandAside, Stop };
    ReceiverStep NextStepLocked() const;
    // Reads what the socket holds into reply[got..capacity), stopping once
    // a frame is complete.  Returns the new count, or -1 when the connection
    // was found ended.
    int ReceiveReply(unsigned char* reply, int got, int capacity);

    std::mutex lock;
    std::condition_variable poll_done; // the receiving thread left its poll; with lock
    int sock = -1;                     // -1 once disconnected; lock
    std::atomic<int> socket_fd{-1};    // the descriptor, closed only when no thread uses it
    sockaddr_in addr{};
    std::atomic<int> last_error{0};
    std::atomic<uint32_t> hold_timeout{0};
    ByteFifo rx_fifo = nullptr;               // lock
    std::unique_ptr<unsigned char[]> scratch; // lock
    std::atomic<int> buffer_size{0};
    std::atomic<bool> connected{false};
    std::atomic<bool> hold{false};
    bool holding = false;    // receiving thread waits (or is about to) for release_event; lock
    bool polling = false;    // receiving thread waits in poll on socket_fd; lock
    bool exchanging = false; // an exchange owns the socket; lock
    // A reply may still be on its way on this connection (see the head of
    // Ipclient.cpp): the next exchange connects afresh.  lock
    bool stale = false;
    // The peer ended a stale connection: its socket is read no more and the
    // next exchange replaces it.  lock
    bool ended = false;
    zt::Event release_event;
    zt::Event room_event; // bytes were taken or the buffer changed: room to receive
};
