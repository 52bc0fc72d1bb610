#include "Ipclient.h"

#include "zt/SocketError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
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
    zt_buf_close(rx_fifo);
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
        zt_buf_discard(rx_fifo, zt_buf_getused(rx_fifo));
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
    int result = 0;
    {
        // The receiving thread receives and stores under the lock too, so
        // nothing it uses is freed under it.
        std::lock_guard guard(lock);
        zt_buf_close(rx_fifo);
        scratch.reset();
        rx_fifo = zt_buf_open(1, size);
        if (rx_fifo) {
            scratch.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size) + 1]);
            if (!scratch) {
                zt_buf_close(rx_fifo);
                rx_fifo = nullptr;
            }
        }
        if (rx_fifo) {
            buffer_size = size;
            result = size;
        }
    }
    room_event.Set();
    return result;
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
        // Switching the hold off also lets a thread that is held go on.
        if (!holdOn && holding)
            release_event.Set();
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
        if (zt_buf_getused(rx_fifo) > 0)
            taken = zt_buf_get(rx_fifo, destination, capacity, 1);
    }
    if (taken > 0)
        room_event.Set();
    return taken;
}

bool IpClient::DrainSocketLocked() {
    if (!connected)
        return false;
    // Bounded, so that a peer that never stops sending cannot keep us here.
    unsigned char sink[4096];
    for (size_t drained = 0; drained < (size_t(1) << 20);) {
        const ssize_t n = ::recv(socket_fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            break;
        drained += n > 0 ? size_t(n) : 0;
    }
    return false;
}

int IpClient::ReceiveReply(unsigned char* reply, int got, int capacity) {
    ssize_t n = 0;
    int err = 0;
    {
        std::lock_guard guard(lock);
        // Everything the socket holds, up to the capacity.
        while (got < capacity) {
            n = ::recv(socket_fd, reply + got, static_cast<size_t>(capacity - got), MSG_DONTWAIT);
            if (n > 0)
                got += static_cast<int>(n);
            else if (n == 0 || errno != EINTR)
                break;
        }
        err = n < 0 ? errno : 0;
    }
    if (n > 0 || err == EAGAIN || err == EWOULDBLOCK)
        return got;
    if (n == 0) {
        last_error = 0; // closed by the peer
        Disconnect(true);
        return -1;
    }
    const int wsa = zt::WinsockFromErrno(err);
    last_error = wsa;
    if (wsa == zt::kWsaEmsgsize)
        return got;
    Disconnect(true);
    return -1;
}

int IpClient::Exchange(const void* request, int length, void* reply, int capacity,
                       uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool lost = false;
    bool closedByPeer = false;
    {
        std::lock_guard guard(lock);
        // Whatever arrived before this request (the rest of an earlier reply,
        // a reply later than its time-out) is not the answer to it, be it in
        // the FIFO or still in the socket.
        zt_buf_discard(rx_fifo, zt_buf_getused(rx_fifo));
        closedByPeer = DrainSocketLocked();
        // From here on the receiving thread leaves the socket to us; if it is
        // still held by such bytes, let it go on to stand aside.
        exchanging = true;
        if (holding)
            release_event.Set();
        if (!closedByPeer)
            SendLocked(request, length, kInfinite, true, lost);
    }
    room_event.Set(); // the FIFO was emptied: a receiving thread waiting for room goes on
    if (closedByPeer)
        last_error = 0;
    if (lost || closedByPeer)
        Disconnect(true);

    auto* out = static_cast<unsigned char*>(reply);
    int got = 0;
    bool waited = false;
    // The reply is what has arrived when its first bytes are read; the
    // exchange does not wait for more.
    while (connected && got == 0) {
        int wait = -1;
        if (timeoutMs != kInfinite) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 && waited)
                break;
            wait = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT32_MAX));
        }
        // A close from this side (another thread's Disconnect) wakes the
        // poll through the shutdown.
        pollfd p{socket_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        waited = true;
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const int now = ReceiveReply(out, got, capacity);
        if (now < 0)
            break;
        got = now;
    }
    {
        std::lock_guard guard(lock);
        exchanging = false;
    }
    release_event.Set();
    return got;
}

void IpClient::Execute() {
    starting = false;
    started_event.Set();
    while (!Terminated() && connected) {
        // Wait until there is something to read, or the shutdown of a close.
        pollfd p{socket_fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) {
            last_error = zt::WinsockFromErrno(errno);
            Disconnect(true);
            break;
        }
        if (Terminated() || !connected)
            break; // shut down from this side: keep the error that caused it
        if (exchanging) {
            // The reply is the exchange's to read; stay off its lock as well.
            release_event.Wait(kInfinite);
            continue;
        }
        enum { Received, StandAside, NoRoom } state = Received;
        ssize_t n = 0;
        int err = 0;
        bool waitForRelease = false;
        {
            // Receiving without waiting, under the lock: a buffer change or
            // an exchange cannot come in between.
            std::lock_guard guard(lock);
            const int room = zt_buf_getfree(rx_fifo);
            if (exchanging) {
                state = StandAside;
            } else if (room == 0) {
                // Full (or no FIFO after a failed resize): a receive of zero
                // bytes would read like a close by the peer.
                state = NoRoom;
            } else {
                do {
                    n = ::recv(socket_fd, scratch.get(), static_cast<size_t>(room), MSG_DONTWAIT);
                } while (n < 0 && errno == EINTR);
                err = n < 0 ? errno : 0;
                if (n > 0) {
                    zt_buf_add(rx_fifo, scratch.get(), static_cast<int>(n));
                    data_event.Set();
                    waitForRelease = holding = hold;
                }
            }
        }
        if (state == StandAside) {
            release_event.Wait(kInfinite);
            continue;
        }
        if (state == NoRoom) {
            room_event.Wait(kInfinite);
            continue;
        }
        if (n > 0) {
            last_error = 0;
            if (waitForRelease) {
                release_event.Wait(hold_timeout);
                std::lock_guard guard(lock);
                holding = false;
            }
            continue;
        }
        if (err == EAGAIN || err == EWOULDBLOCK)
            continue; // an exchange took it
        if (Terminated() || !connected)
            break;
        if (n == 0) {
            last_error = 0;
            Disconnect(true);
            break;
        }
        const int wsa = zt::WinsockFromErrno(err);
        last_error = wsa;
        if (wsa != zt::kWsaEmsgsize) {
            Disconnect(true);
            break;
        }
        last_error = 0; // stream sockets do not truncate: nothing was lost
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
