// Thread base in the manner of a suspended-created worker thread: the derived
// class overrides Execute, the owner calls Start once, asks it to stop with
// Terminate (Execute polls Terminated at its own pace) and joins it with
// WaitFor.  The owner must call WaitFor before the derived object dies.
#pragma once

#include <atomic>
#include <thread>

namespace zt {

class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread();

    // Runs Execute on a new thread.  Throws std::system_error when the system
    // cannot make one.
    void Start();
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    // Waits until Execute has returned; returns at once when never started.
    void WaitFor();

protected:
    virtual void Execute() = 0;

private:
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

} // namespace zt
