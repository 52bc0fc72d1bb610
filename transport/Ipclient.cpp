// Who reads the socket when:
// - Outside an exchange the receiving thread does: it waits in poll, then,
//   under the lock, receives what came into the receive FIFO, where
//   zt_ip_recv takes it.  A hold (set by an exchange, cleared by a plain
//   send) makes it wait for release_event after each chunk.
// - During an exchange the exchanging thread does, and reads the reply
//   straight into the caller's buffer (no hand-off between threads, which
//   would cost a wake-up per reply).  The receiving thread checks
//   `exchanging` under the lock before it polls or receives and stands aside
//   on release_event until the exchange ends.
// - A register reply is a frame whose head gives its size: the exchange
//   reads until the frame is complete or its time-out passes.  When a reply
//   may still be on its way after the exchange ended (a time-out, a frame cut
//   short or with more bytes behind it), the next exchange connects afresh,
//   so that nothing sent for one request can be taken for another's reply.
#include "Ipclient.h"

#include "zt/FrameHead.h"
#include "zt/SocketError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <exception>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

using zt::kInfinite;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds left until deadline for poll, at least 0.
int PollWait(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT32_MAX));
}

// Waits up to boundMs for a non-blocking connect to finish.  Returns 0 or an
// errno value; ETIMEDOUT when the bound passed.
int AwaitConnect(int fd, uint32_t boundMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, PollWait(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return errno;
        if (ready == 0)
            return ETIMEDOUT;
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
            return errno;
        return err;
    }
}

// A connected blocking socket to addr in fd, or -1 and the errno value.
int OpenConnected(const sockaddr_in& addr, uint32_t boundMs, int& fd) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return errno;
    int err = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        err = errno;
        // Not refused at once: wait for the handshake, but not for ever.
        if (err == EINPROGRESS || err == EINTR)
            err = AwaitConnect(fd, boundMs);
    }
    if (err == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    if (err != 0) {
        ::close(fd);
        fd = -1;
    }
    return err;
}

// Whether the `got` bytes at reply are a whole reply: a complete frame, or
// bytes that are no frame, which are taken as they came.
bool ReplyComplete(const unsigned char* reply, int got) {
    return got > 0 && uint64_t(got) >= zt::frame::ExpectedSize(reply, size_t(got));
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

void IpClient::CloseSocketFailed(int fd, int error) {
    last_error = error;
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

void IpClient::Connect(const char* host, uint16_t port) {
    last_error = 0;
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = host ? ::inet_addr(host) : INADDR_NONE;
    if (addr.sin_addr.s_addr == INADDR_NONE) {
        // Not dotted text (or the broadcast address, which reads the same):
        // a host name.
        const int err = host ? zt::LookupHostIPv4(host, &addr.sin_addr) : zt::kWsaEinval;
        if (err != 0) {
            last_error = err;
            return;
        }
    }
    {
        std::lock_guard guard(lock);
        zt_buf_discard(rx_fifo, zt_buf_getused(rx_fifo));
    }
    int fd = -1;
    if (const int err = OpenConnected(addr, connect_bound_ms, fd); err != 0) {
        last_error = zt::WinsockFromErrno(err);
        return;
    }
    {
        std::lock_guard guard(lock);
        sock = fd;
        socket_fd = fd;
    }
    connected = true;
    try {
        Start();
    } catch (const std::system_error& e) {
        connected = false;
        sock = socket_fd = -1;
        CloseSocketFailed(fd, zt::WinsockFromErrno(e.code().value()));
    } catch (const std::exception&) { // no memory for the thread
        connected = false;
        sock = socket_fd = -1;
        CloseSocketFailed(fd, zt::kWsaEnobufs);
    }
}

void IpClient::Disconnect() {
    {
        std::lock_guard guard(lock);
        if (!connected)
            return;
        // Shut down only: a receive or poll in progress wakes up and the
        // descriptor stays ours until the receiving thread has ended, so its
        // number cannot be reused under it.
        if (sock >= 0)
            ::shutdown(sock, SHUT_RDWR);
        sock = -1;
        connected = false;
    }
    room_event.Set();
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
        Disconnect();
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
        if (n > 0)
            drained += size_t(n);
    }
    return false;
}

bool IpClient::ReconnectLocked(std::unique_lock<std::mutex>& guard) {
    // Wake the receiving thread out of its poll on the old socket and let it
    // see that it is to stand aside; only then may the descriptor go.
    ::shutdown(socket_fd, SHUT_RDWR);
    poll_done.wait(guard, [this] { return !polling; });
    ::close(socket_fd);
    socket_fd = -1;
    sock = -1;
    guard.unlock();
    int fd = -1;
    const int err = OpenConnected(addr, connect_bound_ms, fd);
    guard.lock();
    if (err != 0 || !connected) {
        // Refused, or closed from this side meanwhile: the connection is lost.
        if (fd >= 0)
            ::close(fd);
        if (err != 0)
            last_error = zt::WinsockFromErrno(err);
        connected = false;
        return false;
    }
    sock = fd;
    socket_fd = fd;
    return true;
}

int IpClient::ReceiveReply(unsigned char* reply, int got, int capacity) {
    const int before = got;
    ssize_t n = 1;
    int err = 0;
    {
        std::lock_guard guard(lock);
        // Everything the socket holds, up to the capacity, until the frame
        // is complete.
        while (n > 0 && got < capacity && !ReplyComplete(reply, got)) {
            n = ::recv(socket_fd, reply + got, static_cast<size_t>(capacity - got), MSG_DONTWAIT);
            if (n > 0)
                got += static_cast<int>(n);
            else if (n < 0 && errno == EINTR)
                n = 1; // interrupted: again
        }
        err = n < 0 ? errno : 0;
    }
    // A close or an error right behind the reply leaves the reply as it is;
    // the receiving thread meets it again next.
    if (n > 0 || err == EAGAIN || err == EWOULDBLOCK || got > before)
        return got;
    if (n == 0) {
        last_error = 0; // closed by the peer
        Disconnect();
        return -1;
    }
    const int wsa = zt::WinsockFromErrno(err);
    last_error = wsa;
    if (wsa == zt::kWsaEmsgsize)
        return got;
    Disconnect();
    return -1;
}

int IpClient::Exchange(const void* request, int length, void* reply, int capacity,
                       uint32_t timeoutMs) {
    bool lost = false;
    bool closedByPeer = false;
    {
        std::unique_lock guard(lock);
        // From here on the receiving thread leaves the socket to us; if it is
        // held by bytes that came before this request, let it go on to stand
        // aside.
        exchanging = true;
        if (holding)
            release_event.Set();
        // Whatever arrived before this request is not the answer to it, be it
        // in the FIFO or still in the socket.
        zt_buf_discard(rx_fifo, zt_buf_getused(rx_fifo));
        if (connected && stale) {
            // A reply of an earlier request may still come on the old
            // connection, at any time: nothing of it must reach this one.
            stale = false;
            if (!ReconnectLocked(guard))
                lost = true;
        } else {
            closedByPeer = DrainSocketLocked();
        }
        if (connected && !closedByPeer && !lost)
            SendLocked(request, length, kInfinite, true, lost);
    }
    room_event.Set(); // the FIFO was emptied: a receiving thread waiting for room goes on
    if (closedByPeer)
        last_error = 0;
    if (lost || closedByPeer)
        Disconnect();

    // The time-out runs from the end of the send.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* out = static_cast<unsigned char*>(reply);
    int got = 0;
    bool waited = false;
    while (connected && got < capacity && !ReplyComplete(out, got)) {
        int wait = -1;
        if (timeoutMs != kInfinite) {
            if (waited && Clock::now() >= deadline)
                break;
            wait = PollWait(deadline);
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
    int result = got;
    const uint64_t size = zt::frame::ExpectedSize(out, size_t(got));
    if (got == 0 || uint64_t(got) < size) {
        // Nothing, or a frame cut short (by the time-out, the capacity or a
        // close): the rest may still come.
        stale = true;
    } else if (uint64_t(got) > size) {
        // More behind the frame: not this request's, and the register is out
        // of step with us.
        result = static_cast<int>(size);
        stale = true;
    }
    {
        std::lock_guard guard(lock);
        exchanging = false;
    }
    release_event.Set();
    return result;
}

void IpClient::Execute() {
    while (!Terminated() && connected) {
        int fd = -1;
        bool standAside = false;
        {
            std::lock_guard guard(lock);
            standAside = exchanging;
            if (!standAside) {
                fd = socket_fd;
                polling = true;
            }
        }
        if (standAside) {
            // An exchange reads the socket: wait until it ends.
            release_event.Wait(kInfinite);
            continue;
        }
        // Wait until there is something to read, or the shutdown of a close.
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, -1);
        const int pollError = ready < 0 ? errno : 0;
        {
            std::lock_guard guard(lock);
            polling = false;
        }
        poll_done.notify_all();
        if (ready < 0 && pollError != EINTR) {
            last_error = zt::WinsockFromErrno(pollError);
            Disconnect();
            break;
        }
        if (Terminated() || !connected)
            break; // shut down from this side: keep the error that caused it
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
            Disconnect();
            break;
        }
        const int wsa = zt::WinsockFromErrno(err);
        last_error = wsa;
        if (wsa != zt::kWsaEmsgsize) {
            Disconnect();
            break;
        }
        last_error = 0; // stream sockets do not truncate: nothing was lost
    }
}

void IpClient::Close() {
    Disconnect();
    Terminate();
    // Wake the receiving thread wherever it waits: in a poll (the shutdown
    // above), for release or for room.
    release_event.Set();
    room_event.Set();
    WaitFor();
}
