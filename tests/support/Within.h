// A watchdog for calls that must end promptly: a hang fails the test run at
// once instead of stopping the whole suite.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace test {

// Runs fn and gives its result; when it does not return within the limit,
// the test fails and the program ends at once (the call cannot be undone).
template <typename Fn> auto Within(std::chrono::milliseconds limit, Fn fn) {
    auto result = std::async(std::launch::async, fn);
    if (result.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "call did not return within " << limit.count() << " ms";
        std::fprintf(stderr, "hung call, giving up\n");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return result.get();
}

} // namespace test
