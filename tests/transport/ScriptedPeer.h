// A scripted TCP peer on 127.0.0.1 for the transport's tests and benchmark.
//
// It listens on a port of its own choosing, serves one connection after
// another, reads requests of a fixed size and answers each by the step its
// script returns: a reply (maybe late, maybe in two pieces), silence, a close
// or a reset.  It records every request it received.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test {

using Bytes = std::vector<unsigned char>;

struct Step {
    Step() = default;
    Step(Bytes r) : reply(std::move(r)) {} // NOLINT: a reply reads as its step

    Bytes reply;                           // empty: no answer
    std::chrono::microseconds delay{0};    // before the reply
    std::vector<size_t> splitAt;           // offsets where the reply is cut into pieces
    std::chrono::milliseconds splitGap{0}; // between the pieces
    bool close = false;                    // close the connection after the reply
    bool reset = false;                    // reset it (RST) after the reply
};

class ScriptedPeer {
public:
    // script(request, index of the request on its connection) -> what to do.
    using Script = std::function<Step(const Bytes& request, int index)>;

    ScriptedPeer(size_t requestSize, Script script, Step onAccept = {})
        : requestSize_(requestSize), script_(std::move(script)), onAccept_(std::move(onAccept)) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listenFd_, 16) != 0 ||
            ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("scripted peer: cannot listen on 127.0.0.1");
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~ScriptedPeer() {
        stop_ = true;
        ::shutdown(listenFd_, SHUT_RDWR);
        if (const int fd = connFd_.load(); fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        thread_.join();
        ::close(listenFd_);
    }

    uint16_t port() const { return port_; }

    std::vector<Bytes> requests() const {
        std::lock_guard g(mutex_);
        return requests_;
    }

    // Waits until `count` replies (or reply parts) have been sent in all,
    // and no connection is open when idle is asked for.  False on time-out.
    bool WaitSent(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock l(mutex_);
        return cv_.wait_for(l, limit, [&] { return sent_ >= count; });
    }
    bool WaitIdle(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock l(mutex_);
        return cv_.wait_for(l, limit, [&] { return !open_; });
    }

private:
    void Serve() {
        while (!stop_) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stop_)
                    return;
                continue;
            }
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            {
                std::lock_guard g(mutex_);
                open_ = true;
            }
            connFd_ = fd;
            bool keep = Perform(fd, onAccept_);
            for (int index = 0; keep && !stop_; ++index) {
                Bytes request(requestSize_);
                if (!ReadAll(fd, request))
                    break;
                {
                    std::lock_guard g(mutex_);
                    requests_.push_back(request);
                }
                keep = Perform(fd, script_(request, index));
            }
            connFd_ = -1;
            ::close(fd);
            {
                std::lock_guard g(mutex_);
                open_ = false;
            }
            cv_.notify_all();
        }
    }

    static bool ReadAll(int fd, Bytes& buf) {
        size_t got = 0;
        while (got < buf.size()) {
            const ssize_t n = ::recv(fd, buf.data() + got, buf.size() - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    void SendPart(int fd, const unsigned char* p, size_t n) {
        if (n > 0)
            (void)::send(fd, p, n, MSG_NOSIGNAL);
        {
            std::lock_guard g(mutex_);
            ++sent_;
        }
        cv_.notify_all();
    }

    // Returns false when the connection is to end.
    bool Perform(int fd, const Step& step) {
        if (step.delay.count() > 0)
            std::this_thread::sleep_for(step.delay);
        if (!step.reply.empty()) {
            size_t from = 0;
            for (size_t cut : step.splitAt) {
                SendPart(fd, step.reply.data() + from, cut - from);
                std::this_thread::sleep_for(step.splitGap);
                from = cut;
            }
            SendPart(fd, step.reply.data() + from, step.reply.size() - from);
        }
        if (step.reset) {
            linger l{1, 0}; // close with RST
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        return !step.close && !step.reset;
    }

    const size_t requestSize_;
    Script script_;
    Step onAccept_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> connFd_{-1};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Bytes> requests_;
    int sent_ = 0;
    bool open_ = false;
    std::thread thread_;
};

// A register-style frame: EF BE, 32-bit little-endian payload length, four
// CRC bytes (left zero: the transport does not check them), payload.
inline Bytes Frame(size_t payload, unsigned char fill) {
    Bytes f(10 + payload, fill);
    f[0] = 0xEF;
    f[1] = 0xBE;
    for (int i = 0; i < 4; ++i)
        f[2 + i] = static_cast<unsigned char>(payload >> (8 * i));
    for (int i = 6; i < 10; ++i)
        f[i] = 0;
    return f;
}

} // namespace test
