#include "Ipclient.h"

#include "zt/SocketError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

using zt::Event;
using zt::kInfinite;

namespace {

// connect() interrupted by a signal goes on in the background; wait for it
// to finish and read its outcome.  Returns 0 or an errno value.
int ConnectSocket(int fd, const sockaddr_in& addr) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return 0;
    if (errno != EINTR)
        return errno;
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0)
        if (errno != EINTR)
            return errno;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
        return errno;
    return err;
}

} // namespace

IpClient::IpClient() {
    SetBufferSize(65536);
}

IpClient::~IpClient() {
    Close();
    if (socket_fd >= 0)
        ::close(socket_fd);
}

std::shared_ptr<IpClient::RxBuffer> IpClient::CurrentBuffer() {
    std::lock_guard guard(lock);
    return rx;
}

bool IpClient::IsLostConnectionError(int error) {
    return error == zt::kWsaEconnaborted || error == zt::kWsaEconnreset ||
           error == zt::kWsaEtimedout || error == 183;
}

void IpClient::CloseSocketFailed(int error) {
    last_error = error;
    {
        std::lock_guard guard(lock);
        ::shutdown(socket_fd, SHUT_RDWR);
        sock = -1;
    }
    ::close(socket_fd);
    socket_fd = -1;
}

void IpClient::Connect(const char* host, uint16_t port) {
    last_error = 0;
    starting = true;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        last_error = zt::WinsockFromErrno(errno);
        return;
    }
    {
        std::lock_guard guard(lock);
        sock = fd;
    }
    socket_fd = fd;
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = host ? ::inet_addr(host) : INADDR_NONE;
    if (addr.sin_addr.s_addr == INADDR_NONE) {
        // Not dotted text (or the broadcast address, which reads the same):
        // a host name.
        const int err = host ? zt::LookupHostIPv4(host, &addr.sin_addr) : zt::kWsaEinval;
        if (err != 0) {
            CloseSocketFailed(err);
            return;
        }
    }
    {
        std::lock_guard guard(lock);
        if (rx)
            zt_buf_discard(rx->rx_fifo, zt_buf_getused(rx->rx_fifo));
    }
    if (const int err = ConnectSocket(fd, addr); err != 0) {
        CloseSocketFailed(zt::WinsockFromErrno(err));
        return;
    }
    connected = true;
    try {
        Start();
    } catch (const std::system_error& e) {
        connected = false;
        CloseSocketFailed(zt::WinsockFromErrno(e.code().value()));
        return;
    }
    started_event.Wait(kInfinite);
}

void IpClient::Disconnect(bool signal) {
    {
        std::lock_guard guard(lock);
        if (!connected)
            return;
        // Shut down only: a receive in progress wakes up and the descriptor
        // stays ours until the receiving thread has ended, so its number
        // cannot be reused under that receive.
        ::shutdown(sock, SHUT_RDWR);
        sock = -1;
        connected = false;
    }
    room_event.Set();
    if (signal)
        closed_event.Set();
}

int IpClient::SetBufferSize(int size) {
    // A size below one would leave the connection without a buffer; refuse it
    // like 0 and keep what there is.
    if (size <= 0)
        return 0;
    std::shared_ptr<RxBuffer> fresh;
    try {
        fresh = std::make_shared<RxBuffer>();
        fresh->rx_fifo = zt_buf_open(1, size);
        if (fresh->rx_fifo)
            fresh->scratch.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size) + 1]);
    } catch (const std::bad_alloc&) {
        fresh.reset();
    }
    const bool made = fresh && fresh->rx_fifo && fresh->scratch;
    {
        // A receive in progress keeps its own reference to the old buffer.
        std::lock_guard guard(lock);
        rx = made ? std::move(fresh) : nullptr;
        if (made)
            buffer_size = size;
    }
    room_event.Set();
    return made ? size : 0;
}

int IpClient::SendLocked(const void* data, int length, uint32_t holdTimeout, bool holdOn,
                         bool& lost) {
    last_error = 0;
    hold = holdOn;
    hold_timeout = holdTimeout;
    lost = false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    int sent = 0;
    while (sent < length) {
        const ssize_t n =
            ::send(sock, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        if (n < 0) {
            const int err = zt::WinsockFromErrno(errno);
            last_error = err;
            lost = IsLostConnectionError(err);
            break;
        }
        sent += static_cast<int>(n);
    }
    return sent;
}

int IpClient::SendData(const void* data, int length, uint32_t holdTimeout, bool holdOn) {
    bool lost = false;
    int sent;
    {
        std::lock_guard guard(lock);
        sent = SendLocked(data, length, holdTimeout, holdOn, lost);
    }
    if (lost)
        Disconnect(true);
    return sent;
}

int IpClient::TakeData(void* destination, int capacity) {
    int taken = 0;
    {
        std::lock_guard guard(lock);
        if (rx && zt_buf_getused(rx->rx_fifo) > 0)
            taken = zt_buf_get(rx->rx_fifo, destination, capacity, 1);
    }
    if (taken > 0)
        room_event.Set();
    return taken;
}

namespace {

// Replies of the register are frames: magic EF BE, a 32-bit little-endian
// payload length, then 4 bytes of CRC and the payload.  An exchange whose
// reply starts like a frame waits for the whole of it, so that a reply split
// over several receives neither comes back short nor leaves its tail to be
// taken for the next reply.  Anything else is returned as it first comes.
constexpr int kFrameHeader = 6; // magic and length: enough to know the size
constexpr int kFrameOverhead = 10;

bool MayBeFrame(const unsigned char* reply, int got) {
    return (got < 1 || reply[0] == 0xEF) && (got < 2 || reply[1] == 0xBE);
}

uint64_t FrameSize(const unsigned char* reply) {
    const uint32_t length = uint32_t(reply[2]) | uint32_t(reply[3]) << 8 |
                            uint32_t(reply[4]) << 16 | uint32_t(reply[5]) << 24;
    return kFrameOverhead + uint64_t(length);
}

// How many reply bytes to take at most, as far as the bytes so far tell.
int ReplyLimit(const unsigned char* reply, int got, int capacity) {
    if (!MayBeFrame(reply, got))
        return capacity;
    if (got < kFrameHeader)
        return std::min(kFrameHeader, capacity);
    return int(std::min<uint64_t>(FrameSize(reply), uint64_t(capacity)));
}

bool ReplyComplete(const unsigned char* reply, int got, int capacity) {
    if (got >= capacity)
        return true;
    if (got == 0)
        return false;
    if (!MayBeFrame(reply, got))
        return true;
    return got >= kFrameHeader && uint64_t(got) >= FrameSize(reply);
}

} // namespace

int IpClient::TakeReply(unsigned char* reply, int got, int capacity) {
    for (int limit; got < (limit = ReplyLimit(reply, got, capacity));) {
        const int n = TakeData(reply + got, limit - got);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

int IpClient::Exchange(const void* request, int length, void* reply, int capacity,
                       uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool lost = false;
    {
        std::lock_guard guard(lock);
        // Whatever arrived before this request (the rest of an earlier reply,
        // a reply later than its time-out) is not the answer to it.
        if (rx)
            zt_buf_discard(rx->rx_fifo, zt_buf_getused(rx->rx_fifo));
        pending.reset();
        pending_len = 0;
        data_event.Reset();
        // A receiving thread still held by such bytes must go on to receive
        // this reply.
        if (holding)
            release_event.Set();
        SendLocked(request, length, kInfinite, true, lost);
    }
    room_event.Set();
    if (lost)
        Disconnect(true);

    auto* out = static_cast<unsigned char*>(reply);
    int got = 0;
    while (!ReplyComplete(out, got, capacity)) {
        if (!connected) {
            // Lost: bytes that came in before the close still count.
            got = TakeReply(out, got, capacity);
            break;
        }
        uint32_t wait = kInfinite;
        if (timeoutMs != kInfinite) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<uint32_t>(left) : 0;
        }
        const int which = Event::WaitFirst(data_event, closed_event, wait);
        if (which == Event::kTimedOut)
            break;
        got = TakeReply(out, got, capacity);
        if (!ReplyComplete(out, got, capacity))
            release_event.Set(); // let the receiving thread fetch the rest
    }
    release_event.Set();
    return got;
}

void IpClient::Execute() {
    starting = false;
    started_event.Set();
    while (!Terminated() && connected) {
        // Hand over what was received and is not stored yet.
        bool waitForRelease = false;
        bool stillPending = false;
        {
            std::lock_guard guard(lock);
            if (pending_len > 0 && rx) {
                const int stored =
                    zt_buf_add(rx->rx_fifo, pending->scratch.get() + pending_off, pending_len);
                pending_off += stored;
                pending_len -= stored;
                if (stored > 0) {
                    data_event.Set();
                    waitForRelease = holding = hold;
                }
            }
            stillPending = pending_len > 0;
            if (!stillPending)
                pending.reset();
        }
        if (waitForRelease) {
            release_event.Wait(hold_timeout);
            std::lock_guard guard(lock);
            holding = false;
            continue;
        }
        const auto buffer = stillPending ? nullptr : CurrentBuffer();
        const int room = buffer ? zt_buf_getfree(buffer->rx_fifo) : 0;
        if (room == 0) {
            // The FIFO is full (or there is none after a failed resize).  A
            // receive of zero bytes would read like a close by the peer, so
            // wait for room instead.
            room_event.Wait(kInfinite);
            continue;
        }
        ssize_t n;
        do {
            n = ::recv(socket_fd, buffer->scratch.get(), static_cast<size_t>(room), 0);
        } while (n < 0 && errno == EINTR);
        const int err = n < 0 ? zt::WinsockFromErrno(errno) : 0;
        if (Terminated() || !connected)
            break; // shut down from this side: keep the error that caused it
        if (n == 0) {
            last_error = 0;
            Disconnect(true);
            break;
        }
        if (n < 0) {
            last_error = err;
            if (err != zt::kWsaEmsgsize) {
                Disconnect(true);
                break;
            }
            // Stream sockets do not truncate; nothing valid was received.
            last_error = 0;
            continue;
        }
        last_error = 0;
        // The buffer may have been replaced meanwhile, smaller than what came
        // in: what does not fit now is stored as room appears.
        std::lock_guard guard(lock);
        pending = buffer;
        pending_off = 0;
        pending_len = static_cast<int>(n);
    }
}

void IpClient::Close() {
    Disconnect(false);
    Terminate();
    // Wake the receiving thread wherever it waits: in a receive (the
    // shutdown above), for release or for room.
    release_event.Set();
    room_event.Set();
    WaitFor();
}
