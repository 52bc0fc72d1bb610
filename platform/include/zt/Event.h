// Auto-reset event in the manner of Win32: Set wakes one waiter, and a wait
// that succeeds clears the event again.  Waits take a time-out in
// milliseconds; kInfinite waits without limit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zt {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    // True when the event came (and was cleared), false on time-out.
    bool Wait(uint32_t timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

} // namespace zt
