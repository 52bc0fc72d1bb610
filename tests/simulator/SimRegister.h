// A simulated Korvela register: a real TCP server on 127.0.0.1 that answers
// the register's request frames from a block memory whose block 0 holds the
// memory map.  Tests script, request by request, how it misbehaves, and read
// back the frames it received and what its memory holds afterwards.
//
// Test equipment only: it lives beside the tests and in the korvela-sim
// program, never in the libraries.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvela_sim {

constexpr std::size_t kBlockSize = 256;

// Commands and reply codes of the register's frames.
constexpr uint8_t kCmdReadBlocks = 0xC2;
constexpr uint8_t kCmdWriteBlocks = 0xC3;
constexpr uint8_t kCmdEraseBlocks = 0xC4;
constexpr uint8_t kCmdSendKey = 0xD1;
constexpr uint8_t kCmdSendString = 0xD2;
constexpr uint8_t kCmdSetSync = 0xD3;
constexpr uint8_t kCmdGetSync = 0xD4;
constexpr uint8_t kCmdGetKeylog = 0xD5;
constexpr uint8_t kReplyStatus = 0xAC;

// Status values this register puts into its status replies.
constexpr uint32_t kStatusOk = 0;
constexpr uint32_t kStatusBadRequest = 1; // unknown command, malformed parameters
constexpr uint32_t kStatusOutOfRange = 2; // blocks beyond the memory
constexpr uint32_t kStatusBadCrc = 3;

// Memory-map region types.
enum RegionType : uint16_t {
    kRegionFiscal = 1,
    kRegionSettings = 2,
    kRegionShifts = 3,
    kRegionOperlog = 4,
    kRegionGoods = 5,
};

// One entry of the memory map in block 0.  `type` is written as given, so a
// test can set bit 15 or an unknown type.
struct MapEntry {
    uint16_t type = 0;
    uint16_t first = 0;
    uint16_t count = 0;
};

struct Layout {
    uint16_t version = 0x0103;
    std::vector<MapEntry> entries; // at most five, written in this order
    // Blocks of memory; 0 = just past the highest block an entry names.
    uint32_t total_blocks = 0;

    // Fiscal, settings, shifts, operation log and goods regions one after
    // the other from block 1.
    static Layout standard(uint16_t goods_blocks = 500, uint16_t shift_blocks = 64,
                           uint16_t operlog_blocks = 256, uint16_t settings_blocks = 9,
                           uint16_t fiscal_blocks = 1);
};

// How the register treats one request.
enum class Fault {
    None,         // answer normally
    NoReply,      // carry the request out, answer nothing
    BadMagic,     // answer with a corrupted magic
    BadLength,    // answer with a length field one too large
    BadCrc,       // answer with a corrupted CRC
    Status,       // answer with a status reply carrying `status`
    WrongCount,   // block-data reply announcing `count` blocks (with that much data)
    OtherCommand, // answer with command `command`, parameter 1 as in the reply, no data
    Short,        // send only the first `length` bytes of the reply
    Split,        // send the reply in pieces cut at `cuts` (none: in halves), `split_gap` apart
    Close,        // close the connection without carrying the request out
    JunkFirst,    // send `junk` (bytes that are no frame), then the reply `split_gap` later
};

// What the register does with the connection once it has answered (or, for
// NoReply, carried the request out).
enum class After {
    Keep,  // keeps it
    Close, // closes it in order (FIN)
    Reset, // resets it (RST)
};

// How a connection ended, as the register saw it.
enum class ConnectionEnd {
    Open,             // not ended yet
    ClosedByRegister, // the register closed or reset it, as it was told to
    ClosedByClient,   // the client closed it in order (end of stream)
    ResetByClient,    // the client reset it
    Failed,           // another socket error
    Stopped,          // the register stopped
};

// What the listener does once it has accepted a number of connections.
enum class Listener {
    Open,      // keeps accepting
    Closed,    // closes: later connects are refused
    QueueFull, // stops accepting and fills its queue: later connects get no answer
};

struct Behaviour {
    Fault fault = Fault::None;
    std::chrono::microseconds delay{0}; // wait before answering (or closing)
    uint32_t status = 0;                // Status
    uint32_t count = 0;                 // WrongCount
    uint8_t command = 0;                // OtherCommand
    std::size_t length = 0;             // Short: bytes sent
    std::vector<std::size_t> cuts;      // Split: ascending offsets; those past the end are ignored
    std::chrono::microseconds split_gap{30000}; // also before the reply of JunkFirst
    std::vector<uint8_t> junk;                  // JunkFirst
    After after = After::Keep;                  // the connection, once answered

    static Behaviour ok() { return {}; }
    static Behaviour late(std::chrono::microseconds d) {
        Behaviour b;
        b.delay = d;
        return b;
    }
    // Answers (after `d`), then closes or resets the connection.
    static Behaviour then(After a, std::chrono::microseconds d = {}) {
        Behaviour b = late(d);
        b.after = a;
        return b;
    }
    static Behaviour of(Fault f) {
        Behaviour b;
        b.fault = f;
        return b;
    }
    static Behaviour with_status(uint32_t s) {
        Behaviour b = of(Fault::Status);
        b.status = s;
        return b;
    }
    static Behaviour wrong_count(uint32_t c) {
        Behaviour b = of(Fault::WrongCount);
        b.count = c;
        return b;
    }
    static Behaviour other_command(uint8_t c) {
        Behaviour b = of(Fault::OtherCommand);
        b.command = c;
        return b;
    }
    static Behaviour cut(std::size_t n) {
        Behaviour b = of(Fault::Short);
        b.length = n;
        return b;
    }
    static Behaviour split(std::vector<std::size_t> at, std::chrono::microseconds gap) {
        Behaviour b = of(Fault::Split);
        b.cuts = std::move(at);
        b.split_gap = gap;
        return b;
    }
    static Behaviour junk_first(std::vector<uint8_t> bytes, std::chrono::microseconds gap) {
        Behaviour b = of(Fault::JunkFirst);
        b.junk = std::move(bytes);
        b.split_gap = gap;
        return b;
    }
};

// Standing misbehaviour for the requests that no scripted behaviour covers.
// Requests are numbered from 1 over all connections.
struct Rules {
    Behaviour base;                       // every request
    std::size_t late_every = 0;           // every Nth request is answered late_by later
    std::chrono::microseconds late_by{0}; // on top of base.delay
    std::size_t silent_every = 0;         // every Nth request is carried out, not answered
};

// A frame as the register received it.
struct Received {
    std::chrono::steady_clock::time_point at;
    std::size_t connection = 0; // 0-based, in the order of accepting
    std::vector<uint8_t> bytes; // the whole frame
    bool crc_ok = false;
    uint8_t command = 0;
    std::vector<uint32_t> params;
    std::vector<uint8_t> data; // bytes after the parameters
};

// A decoded request handed to a command handler, and what it answers.
struct Request {
    uint8_t command = 0;
    std::vector<uint32_t> params;
    std::vector<uint8_t> data;
};

struct Reply {
    uint8_t command = kReplyStatus;
    std::vector<uint32_t> params{kStatusOk};
    std::vector<uint8_t> data;

    static Reply status(uint32_t s) {
        Reply r;
        r.params = {s};
        return r;
    }
};

// CRC-32 (reflected 0xEDB88320, initial and final 0xFFFFFFFF), kept here so
// the register checks the library's frames with an implementation of its own.
uint32_t crc32(const uint8_t* data, std::size_t n);

// Frame bytes: magic, length, CRC, command, parameter count, parameters, data.
std::vector<uint8_t> encode_frame(uint8_t command, const std::vector<uint32_t>& params,
                                  const std::vector<uint8_t>& data);

class SimRegister {
public:
    using Handler = std::function<Reply(SimRegister&, const Request&)>;

    explicit SimRegister(const Layout& layout = Layout::standard());
    ~SimRegister();
    SimRegister(const SimRegister&) = delete;
    SimRegister& operator=(const SimRegister&) = delete;

    // Binds 127.0.0.1 on `port` (0 = any free port) and starts answering.
    // Returns false when the socket cannot be bound.
    bool start(uint16_t port = 0);
    void stop();
    uint16_t port() const { return port_; }

    // Behaviour of the next requests, consumed one per received frame;
    // when the queue is empty the rules apply (`set_default` sets their base).
    void push(const Behaviour& b);
    void push(const Behaviour& b, int times);
    void set_default(const Behaviour& b);
    void set_rules(const Rules& rules);

    // Replaces or adds the handler of a command (all handlers run with the
    // memory lock held; use the *_locked accessors inside them).
    void set_handler(uint8_t command, Handler h);

    // Frames received so far, and a wait until at least n have arrived.
    std::vector<Received> received() const;
    std::size_t received_count() const;
    bool wait_received(std::size_t n, std::chrono::milliseconds limit) const;
    void clear_received();
    // Connections accepted so far.
    std::size_t connections() const;
    // How connection `index` (0-based, in the order of accepting) ended so
    // far, and a wait until it has ended (false when the limit passed first).
    // A close by the register counts once its FIN or reset is out.
    ConnectionEnd connection_end(std::size_t index) const;
    bool wait_connection_end(std::size_t index, std::chrono::milliseconds limit) const;
    // The register reads nothing more from connection `index` (also one not
    // yet accepted) from now on; a receive in progress completes.  It still
    // sees and records how the connection ends.
    void stop_reading(std::size_t index);
    // After `accepted` connections in all the listener turns `state` (a
    // register that restarts, or one that is overloaded).  Set it before
    // those connections come.
    void set_listener_after(std::size_t accepted, Listener state);
    // Waits until the listener has turned; false when the limit passed first.
    bool wait_listener_turned(std::chrono::milliseconds limit) const;

    // Memory access for tests.
    std::vector<uint8_t> memory(uint32_t first_block, uint32_t count) const;
    void set_memory(uint32_t block, std::size_t offset, const std::vector<uint8_t>& bytes);
    void fill(uint32_t first_block, uint32_t count, uint8_t value);
    uint32_t total_blocks() const;
    // First block and count of a region as written in the map (0, 0 when absent).
    MapEntry region(uint16_t type) const;

    // State the direct commands leave behind.
    uint32_t sync_value() const;
    std::vector<uint16_t> keys() const;
    std::vector<std::string> strings() const;

    // Unlocked forms for command handlers.
    uint8_t* block_locked(uint32_t block) { return &mem_[std::size_t(block) * kBlockSize]; }
    bool in_memory_locked(uint64_t first, uint64_t count) const {
        return count > 0 && first + count <= total_blocks_;
    }

private:
    struct Conn {
        int fd = -1;
        std::thread thread;
    };

    void install_default_handlers();
    void accept_loop();
    // Applies the listener's turn once its connections have come; true when
    // the acceptor is to stop accepting.
    bool turn_listener();
    void serve(std::size_t index, int fd);
    // Waits, without reading, until connection `fd` ends.
    ConnectionEnd await_end_unread(int fd);
    bool reading_stopped(std::size_t index) const;
    // Carries the request out and answers it; false when the connection is
    // to end, with `end` telling how.
    bool answer(int fd, std::size_t index, const std::vector<uint8_t>& frame, After& end);
    // Sends `out` as `b` says; false when the connection failed.
    bool send_reply(int fd, const Behaviour& b, const std::vector<uint8_t>& out);
    Behaviour next_behaviour();
    bool pause(std::chrono::microseconds d);
    bool send_all(int fd, const uint8_t* p, std::size_t n);

    std::vector<MapEntry> entries_;
    uint32_t total_blocks_ = 0;

    mutable std::mutex mem_mutex_;
    std::vector<uint8_t> mem_;
    std::map<uint8_t, Handler> handlers_;
    uint32_t sync_ = 0;
    std::vector<uint16_t> keys_;
    std::vector<std::string> strings_;

    mutable std::mutex state_mutex_;
    mutable std::condition_variable state_cv_;
    std::deque<Behaviour> script_;
    Rules rules_;
    std::size_t requests_ = 0; // received frames, numbered for the rules
    std::vector<Received> received_;
    std::vector<ConnectionEnd> ends_; // by connection index
    std::vector<std::size_t> unread_; // connections the register no longer reads
    bool stopping_ = false;
    std::size_t accepted_ = 0;
    std::size_t turn_after_ = 0;
    Listener turn_to_ = Listener::Open;
    bool turned_ = false;
    std::vector<int> queue_fillers_; // connections that fill the accept queue

    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::mutex conn_mutex_;
    std::vector<Conn> conns_;
};

// Connects to the listener `listen_fd` (on 127.0.0.1) until its accept queue
// is full, so that one more connect hangs in the handshake.  The listener
// must not accept meanwhile.  Returns the connections made (the caller closes
// them) and tells in `full` whether the queue filled up.
std::vector<int> fill_accept_queue(int listen_fd, bool& full);

// Fills the register with a few plausible records: goods, settings (device
// text, network, limits, organisation, cashiers, departments, taxes, receipt
// header and footer), fiscal data, shift summaries and their operations.
void seed_sample_data(SimRegister& reg);

} // namespace korvela_sim
