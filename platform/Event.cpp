/*
 * Auto-reset event built from a flag that mutex_ guards and a condition variable that Set uses to
 * wake one waiter.
 */
#include "zt/Event.h"

#include <chrono>

namespace zt {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(uint32_t timeoutMs) {
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace

void Event::Set() {
    std::lock_guard guard(mutex_);
    signalled_ = true;
    cv_.notify_one();
}

bool Event::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    auto isSet = [this] { return signalled_; };
    if (timeoutMs == kInfinite)
        cv_.wait(lock, isSet);
    else if (!cv_.wait_until(lock, DeadlineAfter(timeoutMs), isSet))
        return false;
    // Clearing the flag under the lock lets one successful wait consume one Set, so a later Wait
    // blocks until the next Set.
    signalled_ = false;
    return true;
}

} // namespace zt
