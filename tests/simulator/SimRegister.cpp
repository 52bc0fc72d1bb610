/*
 * Simulates the register on a loopback TCP port. An accept thread hands each connection to its own
 * serving thread, which cuts the byte stream into frames (2-byte magic, 4-byte payload length,
 * CRC-32 of the payload, then command, parameter count, parameters and data), records every frame,
 * and answers through per-command handlers that act on a block memory whose block 0 holds a
 * version and a region map. Before answering, each request takes the next Behaviour, either from
 * the pushed script or from the rules; it can delay, distort, split or withhold the reply, or
 * close the connection. state_mutex_ with state_cv_ guards the script, the recordings and the
 * connection ends and wakes waiters; mem_mutex_ guards memory, handlers, keys and sync;
 * conn_mutex_ guards the connection list. start() must come before any exchange, and stop(), which
 * the destructor also runs, shuts down and joins every thread.
 */
#include "SimRegister.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvela_sim {

namespace {

// put_u16 writes the magic low byte first, so each frame starts 0xEF, 0xBE; serve checks the bytes
// in that order.
constexpr uint16_t kMagic = 0xBEEF;
// Bytes 0..1 hold the magic, 2..5 the payload length and 6..9 the payload CRC; the payload starts
// at byte 10.
constexpr std::size_t kHeadSize = 10; // magic, length, CRC
// Larger than any request the library can build (a write of 65535 blocks);
// a longer length field means the stream is garbage.
constexpr uint32_t kMaxPayload = 20u * 1024 * 1024;
// 1000 bytes hold 500 keys of two bytes each.
constexpr std::size_t kKeylogSize = 1000;

// Little-endian read, matching put_u16 and put_u32.
uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_u16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

const std::array<uint32_t, 256>& crc_table() {
    // The reflected CRC-32 table with polynomial 0xEDB88320, built once on first use; a
    // function-local static is initialised thread-safely.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Splits a complete frame into what a Received record shows.
Received decode(const std::vector<uint8_t>& frame) {
    Received r;
    r.bytes = frame;
    // serve only passes frames cut at kHeadSize + length, so the subtraction cannot wrap and n
    // equals the header's length field.
    const uint32_t n = uint32_t(frame.size() - kHeadSize);
    // The CRC covers the payload only and is compared with the stored value at byte 6.
    r.crc_ok = crc32(frame.data() + kHeadSize, n) == get_u32(frame.data() + 6);
    if (n >= 1)
        r.command = frame[10];
    if (n >= 2) {
        // Byte 11 is the parameter count; byte 10 is the command.
        const std::size_t p = frame[11];
        std::size_t pos = 12;
        // Parsing stops at the frame end even if the count claims more. A count of 3 with only 8
        // bytes left yields two parameters.
        for (std::size_t i = 0; i < p && pos + 4 <= frame.size(); ++i, pos += 4)
            r.params.push_back(get_u32(&frame[pos]));
        // Whatever follows the parameters is data.
        if (pos < frame.size())
            r.data.assign(frame.begin() + std::ptrdiff_t(pos), frame.end());
    }
    return r;
}

} // namespace

uint32_t crc32(const uint8_t* data, std::size_t n) {
    const auto& t = crc_table();
    // Standard CRC-32: the register starts at all ones and the result is inverted at the end.
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i)
        c = t[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> encode_frame(uint8_t command, const std::vector<uint32_t>& params,
                                  const std::vector<uint8_t>& data) {
    // Payload is command plus count (2 bytes), 4 per parameter, then data. One parameter and no
    // data gives payload 6 and a 16-byte frame.
    const std::size_t payload = 2 + 4 * params.size() + data.size();
    std::vector<uint8_t> f(kHeadSize + payload);
    put_u16(&f[0], kMagic);
    put_u32(&f[2], uint32_t(payload));
    f[10] = command;
    f[11] = uint8_t(params.size());
    for (std::size_t i = 0; i < params.size(); ++i)
        put_u32(&f[12 + 4 * i], params[i]);
    std::copy(data.begin(), data.end(), f.begin() + std::ptrdiff_t(12 + 4 * params.size()));
    // The CRC is written last, once the whole payload is in place.
    put_u32(&f[6], crc32(&f[kHeadSize], payload));
    return f;
}

// Sets the listener's backlog to 0, then opens non-blocking connections until one fails to
// complete within 100 ms, which means the accept queue is full. All sockets are returned; they
// must stay open to keep the queue full. full stays false if 64 tries or a socket failure come
// first.
std::vector<int> fill_accept_queue(int listen_fd, bool& full) {
    full = false;
    std::vector<int> fillers;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // The smallest queue the system allows, so that few connections fill it.
    if (::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        ::listen(listen_fd, 0) != 0)
        return fillers;
    // Connect until one stays in the handshake: the queue is full then.
    for (int i = 0; i < 64 && !full; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        pollfd p{fd, POLLOUT, 0};
        // poll returns 0 when the connect has not become writable within 100 ms, meaning the
        // handshake stalled.
        full = ::poll(&p, 1, 100) == 0;
        // The stalled socket is kept too; closing it would free the queue slot it occupies.
        fillers.push_back(fd);
    }
    return fillers;
}

// Regions are laid end to end from block 1, since block 0 holds the map, in the order fiscal,
// settings, shifts, operlog, goods. For (500, 64, 256, 9, 3): fiscal 1..3, settings 4..12, shifts
// 13..76, operlog 77..332, goods 333..832.
Layout Layout::standard(uint16_t goods_blocks, uint16_t shift_blocks, uint16_t operlog_blocks,
                        uint16_t settings_blocks, uint16_t fiscal_blocks) {
    Layout l;
    uint16_t next = 1;
    auto add = [&](uint16_t type, uint16_t count) {
        l.entries.push_back({type, next, count});
        next = uint16_t(next + count);
    };
    add(kRegionFiscal, fiscal_blocks);
    add(kRegionSettings, settings_blocks);
    add(kRegionShifts, shift_blocks);
    add(kRegionOperlog, operlog_blocks);
    add(kRegionGoods, goods_blocks);
    return l;
}

SimRegister::SimRegister(const Layout& layout) : entries_(layout.entries) {
    // At most five map entries are kept and written.
    if (entries_.size() > 5)
        entries_.resize(5);
    // Without an explicit total, memory ends at the farthest region end and is at least 1 block.
    // The example above gives 833 blocks.
    uint32_t blocks = 1;
    for (const auto& e : entries_)
        blocks = std::max(blocks, uint32_t(e.first) + e.count);
    total_blocks_ = layout.total_blocks ? layout.total_blocks : blocks;
    mem_.assign(std::size_t(total_blocks_) * kBlockSize, 0);
    // The version goes in bytes 4..5. Map entries are 8 bytes each from byte 6, holding type,
    // first block and count; the last two bytes of each stay zero.
    put_u16(&mem_[4], layout.version);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        uint8_t* e = &mem_[6 + 8 * i];
        put_u16(e, entries_[i].type);
        put_u16(e + 2, entries_[i].first);
        put_u16(e + 4, entries_[i].count);
    }
    install_default_handlers();
}

SimRegister::~SimRegister() {
    stop();
}

void SimRegister::install_default_handlers() {
    // Block commands need two parameters, first block and count, and the whole run must lie inside
    // memory.
    auto range_ok = [](SimRegister& r, const Request& q) {
        return q.params.size() >= 2 && r.in_memory_locked(q.params[0], q.params[1]);
    };
    handlers_[kCmdReadBlocks] = [range_ok](SimRegister& r, const Request& q) {
        if (!range_ok(r, q))
            return Reply::status(kStatusOutOfRange);
        Reply rep;
        rep.command = kCmdReadBlocks;
        // The read reply carries the block count as its parameter and the blocks as data.
        rep.params = {q.params[1]};
        const uint8_t* p = r.block_locked(q.params[0]);
        rep.data.assign(p, p + std::size_t(q.params[1]) * kBlockSize);
        return rep;
    };
    handlers_[kCmdWriteBlocks] = [range_ok](SimRegister& r, const Request& q) {
        if (!range_ok(r, q))
            return Reply::status(kStatusOutOfRange);
        // The write data must be exactly count blocks long, not more and not less.
        if (q.data.size() != std::size_t(q.params[1]) * kBlockSize)
            return Reply::status(kStatusBadRequest);
        std::copy(q.data.begin(), q.data.end(), r.block_locked(q.params[0]));
        return Reply::status(kStatusOk);
    };
    handlers_[kCmdEraseBlocks] = [range_ok](SimRegister& r, const Request& q) {
        if (!range_ok(r, q))
            return Reply::status(kStatusOutOfRange);
        // Erased blocks read back as 0xFF.
        std::memset(r.block_locked(q.params[0]), 0xFF, std::size_t(q.params[1]) * kBlockSize);
        return Reply::status(kStatusOk);
    };
    handlers_[kCmdSendKey] = [](SimRegister& r, const Request& q) {
        if (q.params.empty())
            return Reply::status(kStatusBadRequest);
        // Only the parameter's low 16 bits are kept as the key.
        r.keys_.push_back(uint16_t(q.params[0]));
        return Reply::status(kStatusOk);
    };
    handlers_[kCmdSendString] = [](SimRegister& r, const Request& q) {
        // The string parameter must equal the data length, so an embedded NUL is kept.
        if (q.params.empty() || q.data.size() != q.params[0])
            return Reply::status(kStatusBadRequest);
        r.strings_.emplace_back(q.data.begin(), q.data.end());
        return Reply::status(kStatusOk);
    };
    handlers_[kCmdSetSync] = [](SimRegister& r, const Request& q) {
        if (q.params.empty())
            return Reply::status(kStatusBadRequest);
        r.sync_ = q.params[0];
        return Reply::status(kStatusOk);
    };
    handlers_[kCmdGetSync] = [](SimRegister& r, const Request&) {
        Reply rep;
        rep.command = kCmdGetSync;
        // The stored sync value is returned as the reply's parameter.
        rep.params = {r.sync_};
        return rep;
    };
    handlers_[kCmdGetKeylog] = [](SimRegister& r, const Request&) {
        // The most recent keys, two bytes each, zero-filled.
        Reply rep;
        rep.command = kCmdGetKeylog;
        rep.params = {0};
        rep.data.assign(kKeylogSize, 0);
        // n is at most 500, and the loop copies the last n keys oldest first. With keys 5, 6, 7,
        // data begins 05 00 06 00 07 00 and the rest is zero.
        const std::size_t n = std::min(r.keys_.size(), kKeylogSize / 2);
        for (std::size_t i = 0; i < n; ++i)
            put_u16(&rep.data[2 * i], r.keys_[r.keys_.size() - n + i]);
        return rep;
    };
}

bool SimRegister::start(uint16_t port) {
    // Stopping first lets start be called again; stopping_ is then cleared so pause and the waits
    // work anew.
    stop();
    {
        std::lock_guard<std::mutex> lk(state_mutex_);
        stopping_ = false;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Port 0 asks the system for a free port; getsockname reads back the one that was chosen.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return false;
    }
    listen_fd_ = fd;
    port_ = ntohs(a.sin_port);
    // The thread starts only after listen_fd_ and port_ are set, since accept_loop reads
    // listen_fd_.
    acceptor_ = std::thread([this] { accept_loop(); });
    return true;
}

void SimRegister::stop() {
    {
        std::lock_guard<std::mutex> lk(state_mutex_);
        // stopping_ is set and waiters are woken first, so pause, turn_listener and
        // await_end_unread return before their threads are joined.
        stopping_ = true;
    }
    state_cv_.notify_all();
    if (listen_fd_ >= 0)
        ::shutdown(listen_fd_, SHUT_RDWR); // wakes the blocked accept
    if (acceptor_.joinable())
        acceptor_.join();
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
    }
    for (int fd : queue_fillers_)
        ::close(fd);
    queue_fillers_.clear();
    // Connections are shut down under conn_mutex_ but joined after the swap, outside the lock.
    // serve takes conn_mutex_ as it ends, so joining while holding it would deadlock.
    std::vector<Conn> conns;
    {
        std::lock_guard<std::mutex> lk(conn_mutex_);
        for (auto& c : conns_)
            if (c.fd >= 0)
                ::shutdown(c.fd, SHUT_RDWR);
        conns.swap(conns_);
    }
    for (auto& c : conns)
        if (c.thread.joinable())
            c.thread.join();
}

void SimRegister::accept_loop() {
    // index numbers connections in accept order and matches the position appended to ends_ just
    // below.
    std::size_t index = 0;
    for (;;) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Interrupted or aborted accepts are retried; any other error, including the one after
            // stop's shutdown, ends the loop.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        {
            std::lock_guard<std::mutex> lk(state_mutex_);
            // A connection accepted after stop began is closed and not served.
            if (stopping_) {
                ::close(fd);
                return;
            }
            ++accepted_;
            ends_.push_back(ConnectionEnd::Open);
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            std::lock_guard<std::mutex> lk(conn_mutex_);
            // Reap the threads of connections that have ended, so a long-running
            // register does not keep one per connection it ever served.
            for (auto it = conns_.begin(); it != conns_.end();) {
                // serve sets fd to -1 just before it returns, so joining here waits at most for
                // its last steps.
                if (it->fd < 0 && it->thread.joinable()) {
                    it->thread.join();
                    it = conns_.erase(it);
                } else {
                    ++it;
                }
            }
            // The entry is pushed before the thread starts, so serve always finds its own fd when
            // it marks the entry ended.
            conns_.push_back(Conn{fd, {}});
            const std::size_t my = index++;
            conns_.back().thread = std::thread([this, my, fd] { serve(my, fd); });
        }
        // This blocks until stop once the listener has been turned, so no further connection is
        // accepted.
        if (turn_listener())
            return;
    }
}

// Acts once, after turn_after_ connections have been accepted and a non-Open state was requested.
// Closed shuts the listener down; anything else fills the accept queue so that new connects stall.
// It then sets turned_, wakes wait_listener_turned and waits for stop.
bool SimRegister::turn_listener() {
    Listener to = Listener::Open;
    {
        std::lock_guard<std::mutex> lk(state_mutex_);
        if (turn_to_ == Listener::Open || turned_ || accepted_ < turn_after_)
            return false;
        to = turn_to_;
    }
    std::vector<int> fillers;
    if (to == Listener::Closed) {
        // A listener that is shut down refuses what comes; stop() closes it.
        ::shutdown(listen_fd_, SHUT_RDWR);
    } else {
        bool full = false;
        fillers = fill_accept_queue(listen_fd_, full);
    }
    std::unique_lock<std::mutex> lk(state_mutex_);
    queue_fillers_ = std::move(fillers);
    turned_ = true;
    state_cv_.notify_all();
    // Accept nothing more; stop() ends the wait.
    state_cv_.wait(lk, [this] { return stopping_; });
    return true;
}

// Clearing turned_ arms a new turn and makes wait_listener_turned wait again.
void SimRegister::set_listener_after(std::size_t accepted, Listener state) {
    std::lock_guard<std::mutex> lk(state_mutex_);
    turn_after_ = accepted;
    turn_to_ = state;
    turned_ = false;
}

bool SimRegister::wait_listener_turned(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lk(state_mutex_);
    // Returns false if the limit passes before the turn.
    return state_cv_.wait_for(lk, limit, [this] { return turned_; });
}

void SimRegister::serve(std::size_t index, int fd) {
    std::vector<uint8_t> buf;
    // Received bytes collect in buf until a complete frame is there. With 12 bytes buffered and
    // length 6, the frame needs 16, so recv is called again.
    std::vector<uint8_t> chunk(65536);
    ConnectionEnd end = ConnectionEnd::Open;
    After closing = After::Keep;
    while (end == ConnectionEnd::Open) {
        // Checked only before each recv, so a thread already blocked in recv notices stop_reading
        // after its next data arrives.
        if (reading_stopped(index)) {
            end = await_end_unread(fd);
            break;
        }
        ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0) {
            end = ConnectionEnd::ClosedByClient;
            break;
        }
        if (got < 0) {
            end = errno == ECONNRESET ? ConnectionEnd::ResetByClient : ConnectionEnd::Failed;
            break;
        }
        buf.insert(buf.end(), chunk.begin(), chunk.begin() + got);
        while (end == ConnectionEnd::Open && buf.size() >= kHeadSize) {
            const bool magic_ok = buf[0] == (kMagic & 0xFF) && buf[1] == (kMagic >> 8);
            const uint32_t n = get_u32(&buf[2]);
            // A wrong magic or an oversized length cannot be resynchronised. The raw bytes are
            // recorded without decoding and the whole buffer is dropped.
            if (!magic_ok || n > kMaxPayload) {
                // Not a frame: record it and drop what is buffered.
                Received r;
                r.at = std::chrono::steady_clock::now();
                r.connection = index;
                r.bytes = buf;
                {
                    std::lock_guard<std::mutex> lk(state_mutex_);
                    received_.push_back(std::move(r));
                }
                state_cv_.notify_all();
                buf.clear();
                break;
            }
            if (buf.size() < kHeadSize + n)
                break;
            std::vector<uint8_t> frame(buf.begin(), buf.begin() + std::ptrdiff_t(kHeadSize + n));
            buf.erase(buf.begin(), buf.begin() + std::ptrdiff_t(kHeadSize + n));
            // A false from answer closes the connection. A Close or Reset behaviour counts as
            // ClosedByRegister; a failed send or a stop during the delay counts as Failed.
            if (!answer(fd, index, frame, closing))
                end = closing != After::Keep ? ConnectionEnd::ClosedByRegister
                                             : ConnectionEnd::Failed;
        }
    }
    {
        std::lock_guard<std::mutex> lk(conn_mutex_);
        if (closing == After::Reset) {
            // Linger on with a zero timeout makes close send a reset instead of a normal close.
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(fd);
        // Closing and marking under the same lock means accept_loop cannot add a new entry with
        // the reused fd number before the old entry is marked.
        for (auto& c : conns_)
            if (c.fd == fd)
                c.fd = -1;
    }
    {
        std::lock_guard<std::mutex> lk(state_mutex_);
        // While stopping, every end except a register-chosen close is recorded as Stopped.
        ends_[index] =
            stopping_ && end != ConnectionEnd::ClosedByRegister ? ConnectionEnd::Stopped : end;
    }
    state_cv_.notify_all();
}

// Waits for the peer to hang up without reading, so unread bytes stay in the socket. It polls in
// 20 ms slices and checks stopping_ between them.
ConnectionEnd SimRegister::await_end_unread(int fd) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(state_mutex_);
            if (stopping_)
                return ConnectionEnd::Stopped;
        }
        pollfd p{fd, POLLRDHUP, 0};
        const int ready = ::poll(&p, 1, 20);
        if (ready < 0 && errno != EINTR)
            return ConnectionEnd::Failed;
        if (ready <= 0)
            continue;
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        // A pending socket error of ECONNRESET means the client reset the connection.
        if (err == ECONNRESET)
            return ConnectionEnd::ResetByClient;
        if (err != 0)
            return ConnectionEnd::Failed;
        if (p.revents & POLLRDHUP)
            return ConnectionEnd::ClosedByClient;
        // A hang-up without an error: stop() shut it down.
    }
}

bool SimRegister::reading_stopped(std::size_t index) const {
    std::lock_guard<std::mutex> lk(state_mutex_);
    return std::find(unread_.begin(), unread_.end(), index) != unread_.end();
}

void SimRegister::stop_reading(std::size_t index) {
    std::lock_guard<std::mutex> lk(state_mutex_);
    unread_.push_back(index);
}

ConnectionEnd SimRegister::connection_end(std::size_t index) const {
    std::lock_guard<std::mutex> lk(state_mutex_);
    // An index not yet accepted reports Open.
    return index < ends_.size() ? ends_[index] : ConnectionEnd::Open;
}

bool SimRegister::wait_connection_end(std::size_t index, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lk(state_mutex_);
    return state_cv_.wait_for(
        lk, limit, [&] { return index < ends_.size() && ends_[index] != ConnectionEnd::Open; });
}

Behaviour SimRegister::next_behaviour() {
    std::lock_guard<std::mutex> lk(state_mutex_);
    // requests_ counts every answered frame from 1 and is never reset here.
    const std::size_t number = ++requests_;
    // Scripted behaviours are used first, in push order; the rules apply only when the script is
    // empty.
    if (script_.empty()) {
        Behaviour b = rules_.base;
        // Silence takes precedence over lateness. With silent_every 3 and late_every 2, request 6
        // gets no reply and request 4 is late.
        if (rules_.silent_every > 0 && number % rules_.silent_every == 0)
            b.fault = Fault::NoReply;
        else if (rules_.late_every > 0 && number % rules_.late_every == 0)
            b.delay += rules_.late_by;
        return b;
    }
    Behaviour b = script_.front();
    script_.pop_front();
    return b;
}

bool SimRegister::pause(std::chrono::microseconds d) {
    std::unique_lock<std::mutex> lk(state_mutex_);
    // A delay of zero or less skips the wait. Otherwise the wait ends early when stop begins, and
    // false tells the caller to drop the reply.
    if (d.count() > 0)
        state_cv_.wait_for(lk, d, [this] { return stopping_; });
    return !stopping_;
}

bool SimRegister::send_all(int fd, const uint8_t* p, std::size_t n) {
    while (n > 0) {
        // send may write only part of the data, so the loop continues. MSG_NOSIGNAL turns writing
        // to a closed peer into an error instead of SIGPIPE.
        ssize_t s = ::send(fd, p, n, MSG_NOSIGNAL);
        if (s < 0 && errno == EINTR)
            continue;
        if (s <= 0)
            return false;
        p += s;
        n -= std::size_t(s);
    }
    return true;
}

// Carries one request out and answers it as the scripted behaviour says.
// Returns false when the connection is to be closed.
bool SimRegister::answer(int fd, std::size_t index, const std::vector<uint8_t>& frame, After& end) {
    // The behaviour is taken before recording, so every request consumes exactly one, even one
    // that is never answered.
    const Behaviour b = next_behaviour();
    end = After::Keep;
    Received rec = decode(frame);
    rec.at = std::chrono::steady_clock::now();
    rec.connection = index;
    const bool crc_ok = rec.crc_ok;
    // A payload of at least 2 bytes holds the command and the parameter count.
    const bool has_head = frame.size() >= kHeadSize + 2;
    Request q{rec.command, rec.params, rec.data};
    {
        std::lock_guard<std::mutex> lk(state_mutex_);
        // The request is recorded before any fault is applied, so tests see requests that are
        // dropped or closed on.
        received_.push_back(std::move(rec));
    }
    state_cv_.notify_all();

    // Close waits for the delay and then ends the connection without any reply.
    if (b.fault == Fault::Close) {
        end = After::Close;
        pause(b.delay);
        return false;
    }

    Reply rep;
    if (!crc_ok) {
        rep = Reply::status(kStatusBadCrc);
    } else if (!has_head) {
        rep = Reply::status(kStatusBadRequest);
    } else {
        std::lock_guard<std::mutex> lk(mem_mutex_);
        auto h = handlers_.find(q.command);
        // The handler runs with mem_mutex_ held, so handlers use the _locked memory helpers and
        // touch keys_ and sync_ directly. An unknown command gets BadRequest.
        rep = h == handlers_.end() ? Reply::status(kStatusBadRequest) : h->second(*this, q);
    }

    switch (b.fault) {
    case Fault::Status:
        rep = Reply::status(b.status);
        break;
    // The reply is forced into a read reply of b.count zero blocks, whatever was asked.
    case Fault::WrongCount:
        rep.command = kCmdReadBlocks;
        rep.params = {b.count};
        rep.data.resize(std::size_t(b.count) * kBlockSize, 0);
        break;
    case Fault::OtherCommand:
        rep.command = b.command;
        // OtherCommand keeps only the first parameter, or 0 if there is none, and drops the data.
        rep.params = {rep.params.empty() ? 0 : rep.params[0]};
        rep.data.clear();
        break;
    default:
        break;
    }
    std::vector<uint8_t> out = encode_frame(rep.command, rep.params, rep.data);
    // These faults alter the encoded bytes, so the CRC was computed over the correct payload.
    // BadLength announces one byte more than is sent.
    if (b.fault == Fault::BadMagic)
        out[0] ^= 0xFF;
    else if (b.fault == Fault::BadLength)
        put_u32(&out[2], get_u32(&out[2]) + 1);
    else if (b.fault == Fault::BadCrc)
        out[6] ^= 0x01;

    // A stop during the delay drops the reply.
    if (!pause(b.delay))
        return false;
    if (!send_reply(fd, b, out))
        return false;
    end = b.after;
    // Close or Reset after a normal reply returns false, and end tells serve how to close.
    return b.after == After::Keep;
}

bool SimRegister::send_reply(int fd, const Behaviour& b, const std::vector<uint8_t>& out) {
    switch (b.fault) {
    // NoReply sends nothing but keeps the connection open.
    case Fault::NoReply:
        return true;
    case Fault::Short:
        // Short sends only the first b.length bytes, capped at the frame size.
        return send_all(fd, out.data(), std::min(b.length, out.size()));
    case Fault::JunkFirst:
        return send_all(fd, b.junk.data(), b.junk.size()) && pause(b.split_gap) &&
               send_all(fd, out.data(), out.size());
    case Fault::Split: {
        // Without given cuts the frame splits in half. Cuts that do not increase or fall outside
        // 0..size are skipped: for a 16-byte frame, cuts {4, 4, 20} send 0..4 and then 4..16.
        std::vector<std::size_t> cuts = b.cuts;
        if (cuts.empty())
            cuts.push_back(out.size() / 2);
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            if (cut <= from || cut >= out.size())
                continue;
            if (!send_all(fd, out.data() + from, cut - from))
                return false;
            from = cut;
            // No pause at all still sends the pieces apart.
            if (b.split_gap.count() == 0)
                std::this_thread::yield();
            else if (!pause(b.split_gap))
                return false;
        }
        // The rest of the frame after the last cut that was used.
        return send_all(fd, out.data() + from, out.size() - from);
    }
    default:
        return send_all(fd, out.data(), out.size());
    }
}

void SimRegister::push(const Behaviour& b) {
    push(b, 1);
}

void SimRegister::push(const Behaviour& b, int times) {
    // Each copy is consumed by one request, in order.
    std::lock_guard<std::mutex> lk(state_mutex_);
    for (int i = 0; i < times; ++i)
        script_.push_back(b);
}

void SimRegister::set_default(const Behaviour& b) {
    std::lock_guard<std::mutex> lk(state_mutex_);
    rules_.base = b;
}

void SimRegister::set_rules(const Rules& rules) {
    std::lock_guard<std::mutex> lk(state_mutex_);
    // This replaces the base behaviour as well as the counting rules.
    rules_ = rules;
}

void SimRegister::set_handler(uint8_t command, Handler h) {
    // mem_mutex_ is the lock answer holds while finding and running a handler, so a replacement
    // never overlaps a running handler.
    std::lock_guard<std::mutex> lk(mem_mutex_);
    handlers_[command] = std::move(h);
}

std::vector<Received> SimRegister::received() const {
    std::lock_guard<std::mutex> lk(state_mutex_);
    return received_;
}

std::size_t SimRegister::received_count() const {
    std::lock_guard<std::mutex> lk(state_mutex_);
    return received_.size();
}

bool SimRegister::wait_received(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lk(state_mutex_);
    // Returns false if fewer than n frames are recorded when the limit passes.
    return state_cv_.wait_for(lk, limit, [&] { return received_.size() >= n; });
}

void SimRegister::clear_received() {
    std::lock_guard<std::mutex> lk(state_mutex_);
    received_.clear();
}

std::size_t SimRegister::connections() const {
    std::lock_guard<std::mutex> lk(state_mutex_);
    return accepted_;
}

std::vector<uint8_t> SimRegister::memory(uint32_t first_block, uint32_t count) const {
    std::lock_guard<std::mutex> lk(mem_mutex_);
    // A run outside memory returns an empty vector.
    if (!in_memory_locked(first_block, count))
        return {};
    auto begin = mem_.begin() + std::ptrdiff_t(std::size_t(first_block) * kBlockSize);
    return std::vector<uint8_t>(begin, begin + std::ptrdiff_t(std::size_t(count) * kBlockSize));
}

void SimRegister::set_memory(uint32_t block, std::size_t offset,
                             const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lk(mem_mutex_);
    const std::size_t at = std::size_t(block) * kBlockSize + offset;
    // The check compares at first and then the remaining room, so at + size cannot overflow.
    // Writes may cross block boundaries; a write that does not fit is silently skipped.
    if (at > mem_.size() || bytes.size() > mem_.size() - at)
        return;
    std::copy(bytes.begin(), bytes.end(), mem_.begin() + std::ptrdiff_t(at));
}

void SimRegister::fill(uint32_t first_block, uint32_t count, uint8_t value) {
    std::lock_guard<std::mutex> lk(mem_mutex_);
    if (!in_memory_locked(first_block, count))
        return;
    std::memset(block_locked(first_block), value, std::size_t(count) * kBlockSize);
}

uint32_t SimRegister::total_blocks() const {
    return total_blocks_;
}

MapEntry SimRegister::region(uint16_t type) const {
    MapEntry found{};
    // Only the low 15 bits of the type are compared; the last matching entry wins, and no match
    // gives an all-zero entry.
    for (const auto& e : entries_)
        if ((e.type & 0x7FFF) == type)
            found = e;
    return found;
}

uint32_t SimRegister::sync_value() const {
    // Read under mem_mutex_, because handlers write sync_ while holding that lock.
    std::lock_guard<std::mutex> lk(mem_mutex_);
    return sync_;
}

std::vector<uint16_t> SimRegister::keys() const {
    std::lock_guard<std::mutex> lk(mem_mutex_);
    return keys_;
}

std::vector<std::string> SimRegister::strings() const {
    std::lock_guard<std::mutex> lk(mem_mutex_);
    return strings_;
}

} // namespace korvela_sim
