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
// - The receiving thread decides under the lock whether to go on, and polls
//   only a live descriptor; Close shuts that descriptor down under the same
//   lock, so a poll never waits on something nobody can wake.
//
// Stale connections.  A reply carries nothing that names its request, so the
// only way to keep a reply from reaching the wrong request is the connection
// it comes on.  An exchange that did not end with exactly one whole frame,
// taken in full (nothing came, a frame cut short, bytes that are no frame,
// bytes behind the frame), may have left a reply on its way; so may bytes
// that nobody asked for and that are already waiting when the next exchange
// begins.  In both cases the connection is stale, and the next exchange
// connects afresh before it sends: nothing sent on the old connection can
// reach the new one.  That reconnect is part of the exchange and stays within
// its time-out.  The old connection is ended with a reset, not an orderly
// close, so that no byte of an abandoned request still queued here reaches
// the register after the new connection.
//
// Ends.  Whoever reads the socket (the receiving thread or an exchange) and
// finds it ended decides what that means under the same hold of the lock, so
// the decision is about the connection it read from and never about one an
// exchange has made since: on a stale connection it stands aside and the
// next exchange connects afresh; on a live one the connection is lost.
// Either way last_error holds why (10054 when the peer closed or reset it)
// until a new connection is made.
//
// Sends never wait without end: an exchange's send shares its time-out (and
// without a time-out ends when the peer closes); a plain send has a bound of
// its own.  An exchange whose send did not finish leaves the connection stale
// with 10060; a plain send that did not finish loses it.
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
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

using zt::kInfinite;
using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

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

// Waits until fd takes more bytes to send.  Returns 0 then, or the Winsock
// code that ends the send: 10060 when the deadline passed, the socket's error,
// or 10054 when the peer closed (no reply can come after that).
int AwaitRoom(int fd, Deadline deadline) {
    for (;;) {
        pollfd p{fd, POLLOUT | POLLRDHUP, 0};
        const int ready = ::poll(&p, 1, deadline ? PollWait(*deadline) : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return zt::WinsockFromErrno(errno);
        if (ready == 0)
            return zt::kWsaEtimedout;
        if (p.revents & POLLOUT)
            return 0;
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
            err = errno;
        return err != 0 ? zt::WinsockFromErrno(err) : zt::kWsaEconnreset;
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
    std::lock_guard guard(lock);
    LoseLocked(false);
}

void IpClient::StopSocketLocked(bool abortive) {
    if (socket_fd < 0)
        return;
    // The descriptor stays ours until no thread uses it, so its number
    // cannot be reused under it; a receive or poll in progress wakes up.
    if (!abortive) {
        ::shutdown(socket_fd, SHUT_RDWR);
        return;
    }
    // Reset at once, dropping what is still queued to send, by dissolving
    // the association.  Should that be refused, the close resets it, and
    // shutting down the receiving side (which sends nothing) wakes a poll.
    const linger reset{1, 0};
    ::setsockopt(socket_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    if (::connect(socket_fd, &unspecified, sizeof unspecified) != 0)
        ::shutdown(socket_fd, SHUT_RD);
}

void IpClient::LoseLocked(bool abortive) {
    if (!connected)
        return;
    StopSocketLocked(abortive || stale);
    sock = -1;
    connected = false;
    room_event.Set(); // a receiving thread waiting for room goes on to end
}

void IpClient::EndLocked(int error) {
    last_error = error;
    if (stale) {
        // Nothing on this connection is anyone's any more: the next exchange
        // connects afresh, as it would have anyway.
        ended = true;
        return;
    }
    LoseLocked(false);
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
                         Deadline deadline, int& error) {
    last_error = 0;
    hold = holdOn;
    hold_timeout = holdTimeout;
    error = 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    int sent = 0;
    while (sent < length) {
        // Never blocking: a peer that stops reading must not keep us here
        // past the deadline.
        const ssize_t n = ::send(sock, bytes + sent, static_cast<size_t>(length - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        error = errno == EAGAIN || errno == EWOULDBLOCK ? AwaitRoom(sock, deadline)
                                                        : zt::WinsockFromErrno(errno);
        if (error == 0)
            continue;
        last_error = error;
        break;
    }
    return sent;
}

int IpClient::SendData(const void* data, int length, uint32_t holdTimeout, bool holdOn) {
    std::lock_guard guard(lock);
    // Switching the hold off also lets a thread that is held go on.
    if (!holdOn && holding)
        release_event.Set();
    if (!connected || ended) {
        // Nothing to send on; the error that ended the connection stays.
        hold = holdOn;
        hold_timeout = holdTimeout;
        return 0;
    }
    int error = 0;
    const int sent = SendLocked(data, length, holdTimeout, holdOn,
                                Clock::now() + std::chrono::milliseconds(send_bound_ms), error);
    // What is left of a send given up on must not reach the peer later.
    if (IsLostConnectionError(error))
        LoseLocked(sent < length);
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

IpClient::Unasked IpClient::UnaskedBytesLocked() {
    if (zt_buf_getused(rx_fifo) > 0)
        return Unasked::Bytes;
    unsigned char probe = 0;
    ssize_t n = 0;
    do {
        n = ::recv(socket_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        return Unasked::Bytes;
    // Any other error is the send's or the reply's to find.
    return n == 0 ? Unasked::PeerClosed : Unasked::None;
}

bool IpClient::ReconnectLocked(std::unique_lock<std::mutex>& guard, uint32_t boundMs) {
    // End the old connection with a reset, and wake the receiving thread out
    // of its poll on it and let it see that it is to stand aside; only then
    // may the descriptor go.
    StopSocketLocked(true);
    poll_done.wait(guard, [this] { return !polling; });
    ::close(socket_fd);
    socket_fd = -1;
    sock = -1;
    guard.unlock();
    int fd = -1;
    const int err = OpenConnected(addr, boundMs, fd);
    guard.lock();
    if (err != 0 || !connected) {
        // Refused, not answered in time, or closed from this side meanwhile:
        // the connection is lost.
        if (fd >= 0)
            ::close(fd);
        if (err != 0)
            last_error = zt::WinsockFromErrno(err);
        connected = false;
        return false;
    }
    sock = fd;
    socket_fd = fd;
    stale = false;
    ended = false;
    last_error = 0;
    return true;
}

int IpClient::ReceiveReply(unsigned char* reply, int got, int capacity) {
    const int before = got;
    ssize_t n = 1;
    int err = 0;
    std::lock_guard guard(lock);
    // Everything the socket holds, up to the capacity, until the frame is
    // complete.
    while (n > 0 && got < capacity && !ReplyComplete(reply, got)) {
        n = ::recv(socket_fd, reply + got, static_cast<size_t>(capacity - got), MSG_DONTWAIT);
        if (n > 0)
            got += static_cast<int>(n);
        else if (n < 0 && errno == EINTR)
            n = 1; // interrupted: again
    }
    err = n < 0 ? errno : 0;
    // A close or an error right behind the reply leaves the reply as it is;
    // the receiving thread meets it again next.
    if (n > 0 || err == EAGAIN || err == EWOULDBLOCK || got > before)
        return got;
    const int wsa = n == 0 ? zt::kWsaEconnreset : zt::WinsockFromErrno(err);
    if (wsa == zt::kWsaEmsgsize) {
        last_error = wsa;
        return got;
    }
    EndLocked(wsa);
    return -1;
}

uint32_t IpClient::ReconnectBound(Deadline deadline) const {
    if (!deadline)
        return connect_bound_ms;
    return std::min(static_cast<uint32_t>(PollWait(*deadline)), connect_bound_ms);
}

int IpClient::Exchange(const void* request, int length, void* reply, int capacity,
                       uint32_t timeoutMs) {
    // The time-out covers the whole exchange: reconnect, send and reply.
    const Deadline deadline = timeoutMs == kInfinite
                                  ? Deadline{}
                                  : Deadline{Clock::now() + std::chrono::milliseconds(timeoutMs)};
    bool sent = false;
    {
        std::unique_lock guard(lock);
        // From here on the receiving thread leaves the socket to us; if it is
        // held by bytes that came before this request, let it go on to stand
        // aside.
        exchanging = true;
        if (holding)
            release_event.Set();
        if (connected && !ended) {
            const Unasked unasked = UnaskedBytesLocked();
            if (unasked == Unasked::Bytes)
                stale = true; // the register is out of step with us
            else if (unasked == Unasked::PeerClosed)
                EndLocked(zt::kWsaEconnreset);
        }
        zt_buf_discard(rx_fifo, zt_buf_getused(rx_fifo));
        if (connected && stale)
            ReconnectLocked(guard, ReconnectBound(deadline));
        if (connected) {
            int error = 0;
            SendLocked(request, length, kInfinite, true, deadline, error);
            sent = error == 0;
            if (error == zt::kWsaEtimedout)
                stale = true; // part of the request may still go out: never on this connection
            else if (IsLostConnectionError(error))
                LoseLocked(true);
        }
    }
    room_event.Set(); // the FIFO was emptied: a receiving thread waiting for room goes on

    auto* out = static_cast<unsigned char*>(reply);
    int got = 0;
    bool waited = false;
    while (sent && connected && got < capacity && !ReplyComplete(out, got)) {
        int wait = -1;
        if (deadline) {
            if (waited && Clock::now() >= *deadline)
                break;
            wait = PollWait(*deadline);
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
    int result = 0;
    {
        std::lock_guard guard(lock);
        result = TakeOneFrameLocked(out, got);
        exchanging = false;
    }
    release_event.Set();
    return result;
}

int IpClient::TakeOneFrameLocked(const unsigned char* reply, int got) {
    const bool frame =
        uint64_t(got) >= zt::frame::kLengthKnown && zt::frame::MayBegin(reply, size_t(got));
    const uint64_t size = zt::frame::ExpectedSize(reply, size_t(got));
    // Exactly one whole frame is the only ending that leaves nothing on the
    // way; after anything else the connection is stale.
    stale = !(frame && uint64_t(got) == size);
    // Bytes behind a frame are nobody's reply.
    return frame && uint64_t(got) > size ? static_cast<int>(size) : got;
}

IpClient::ReceiverStep IpClient::NextStepLocked() const {
    if (Terminated())
        return ReceiverStep::Stop;
    // An exchange may be replacing the socket: stand aside before looking at it.
    if (exchanging)
        return ReceiverStep::StandAside;
    if (!connected || socket_fd < 0)
        return ReceiverStep::Stop;
    // A stale connection the peer ended: nothing to read until an exchange
    // replaces it.
    if (ended)
        return ReceiverStep::StandAside;
    return ReceiverStep::Poll;
}

void IpClient::Execute() {
    for (;;) {
        int fd = -1;
        ReceiverStep step;
        {
            std::lock_guard guard(lock);
            step = NextStepLocked();
            if (step == ReceiverStep::Poll) {
                fd = socket_fd;
                polling = true;
            }
        }
        if (step == ReceiverStep::Stop)
            break;
        if (step == ReceiverStep::StandAside) {
            // An exchange reads the socket, or is to replace it: wait until
            // it ends.
            release_event.Wait(kInfinite);
            continue;
        }
        // Wait until there is something to read, or the shutdown of a close.
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, -1);
        const int pollError = ready < 0 ? errno : 0;
        enum { Go, StandAside, NoRoom, Stop } state = Go;
        bool waitForRelease = false;
        {
            // Receiving without waiting, and deciding what an end means,
            // under one hold of the lock: a buffer change or an exchange (and
            // its reconnect) cannot come in between.
            std::lock_guard guard(lock);
            polling = false;
            const ReceiverStep now = NextStepLocked();
            const int room = zt_buf_getfree(rx_fifo);
            if (now == ReceiverStep::Stop) {
                state = Stop;
            } else if (now == ReceiverStep::StandAside) {
                state = StandAside;
            } else if (ready < 0) {
                // A failed poll tells about the connection's socket: a
                // reconnect waits for the poll to end before it replaces it.
                if (pollError != EINTR)
                    EndLocked(zt::WinsockFromErrno(pollError));
            } else if (room == 0) {
                // Full (or no FIFO after a failed resize): a receive of zero
                // bytes would read like a close by the peer.
                state = NoRoom;
            } else {
                ssize_t n = 0;
                do {
                    n = ::recv(socket_fd, scratch.get(), static_cast<size_t>(room), MSG_DONTWAIT);
                } while (n < 0 && errno == EINTR);
                const int err = n < 0 ? errno : 0;
                if (n > 0) {
                    zt_buf_add(rx_fifo, scratch.get(), static_cast<int>(n));
                    // Bytes after an exchange, which nobody asked for: the
                    // register is out of step, whatever comes next.
                    if (hold)
                        stale = true;
                    if (!stale)
                        last_error = 0;
                    waitForRelease = holding = hold;
                } else if (n == 0) {
                    EndLocked(zt::kWsaEconnreset); // the peer closed
                } else if (err != EAGAIN && err != EWOULDBLOCK) {
                    // Stream sockets do not truncate: 10040 loses nothing.
                    if (const int wsa = zt::WinsockFromErrno(err); wsa != zt::kWsaEmsgsize)
                        EndLocked(wsa);
                }
                // EAGAIN: an exchange took it.
            }
        }
        poll_done.notify_all();
        if (state == Stop)
            break;
        if (state == StandAside) {
            release_event.Wait(kInfinite);
        } else if (state == NoRoom) {
            room_event.Wait(kInfinite);
        } else if (waitForRelease) {
            release_event.Wait(hold_timeout);
            std::lock_guard guard(lock);
            holding = false;
        }
    }
}

void IpClient::Close() {
    Terminate();
    {
        // Under the lock, so the receiving thread either sees the end before
        // it polls or is woken out of its poll by the shutdown.  Whatever
        // state the connection is in (never up, lost, replaced by a failed
        // reconnect), nothing is left to wait on.  A stale connection ends
        // with a reset, like one an exchange replaces.
        std::lock_guard guard(lock);
        StopSocketLocked(stale);
        sock = -1;
        connected = false;
    }
    // Wake the receiving thread wherever else it waits: for release or for room.
    release_event.Set();
    room_event.Set();
    WaitFor();
}
