// Auto-reset event in the manner of Win32: Set wakes one waiter, and a wait
// that succeeds clears the event again.  Waits take a time-out in
// milliseconds; kInfinite waits without limit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zt {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    // Clears the event without waiting.
    void Reset();
    // True when the event came (and was cleared), false on time-out.
    bool Wait(uint32_t timeoutMs);

    // Waits for whichever of two events comes first and clears only that one.
    // Returns 0 for a, 1 for b, kTimedOut when neither came in time.  When
    // both are set, a wins.
    static constexpr int kTimedOut = -1;
    static int WaitFirst(Event& a, Event& b, uint32_t timeoutMs);

private:
    // A thread in WaitFirst, registered with both events it waits for.
    struct Waiter {
        std::mutex mutex;
        std::condition_variable cv;
        bool woken = false;
    };

    bool TryTake();
    void AddWaiter(Waiter* w);
    void RemoveWaiter(Waiter* w);

    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
    std::vector<Waiter*> waiters_;
};

} // namespace zt
