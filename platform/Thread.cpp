#include "zt/Thread.h"

namespace zt {

Thread::~Thread() {
    // A derived class that forgot WaitFor would otherwise take the process
    // down in std::thread's destructor.
    Terminate();
    WaitFor();
}

void Thread::Start() {
    thread_ = std::thread([this] { Execute(); });
}

void Thread::WaitFor() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

} // namespace zt
