#include "zt/Event.h"

#include <algorithm>
#include <chrono>
#include <utility>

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
    for (Waiter* w : waiters_) {
        std::lock_guard wg(w->mutex);
        w->woken = true;
        w->cv.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard guard(mutex_);
    signalled_ = false;
}

bool Event::TryTake() {
    std::lock_guard guard(mutex_);
    return std::exchange(signalled_, false);
}

bool Event::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    auto isSet = [this] { return signalled_; };
    if (timeoutMs == kInfinite)
        cv_.wait(lock, isSet);
    else if (!cv_.wait_until(lock, DeadlineAfter(timeoutMs), isSet))
        return false;
    signalled_ = false;
    return true;
}

void Event::AddWaiter(Waiter* w) {
    std::lock_guard guard(mutex_);
    waiters_.push_back(w);
}

void Event::RemoveWaiter(Waiter* w) {
    std::lock_guard guard(mutex_);
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), w), waiters_.end());
}

int Event::WaitFirst(Event& a, Event& b, uint32_t timeoutMs) {
    // Registered before the first look, so a Set that comes between the look
    // and the sleep still wakes us.
    Waiter self;
    a.AddWaiter(&self);
    b.AddWaiter(&self);
    const auto deadline = DeadlineAfter(timeoutMs == kInfinite ? 0 : timeoutMs);
    int result = kTimedOut;
    for (;;) {
        if (a.TryTake()) {
            result = 0;
            break;
        }
        if (b.TryTake()) {
            result = 1;
            break;
        }
        std::unique_lock lock(self.mutex);
        auto woken = [&] { return self.woken; };
        if (timeoutMs == kInfinite) {
            self.cv.wait(lock, woken);
        } else if (!self.cv.wait_until(lock, deadline, woken)) {
            lock.unlock();
            // One last look: a Set may have raced the time-out.
            result = a.TryTake() ? 0 : b.TryTake() ? 1 : kTimedOut;
            break;
        }
        self.woken = false;
    }
    a.RemoveWaiter(&self);
    b.RemoveWaiter(&self);
    return result;
}

} // namespace zt
