// ThreadSanitizer starts a thread of its own when the process makes its first
// thread.  Making one before any test starts keeps that thread out of the
// tests' counts of the library's threads, whichever test runs first.
#include <thread>

namespace {
const bool kFirstThreadMade = [] {
    std::thread([] {}).join();
    return true;
}();
} // namespace
