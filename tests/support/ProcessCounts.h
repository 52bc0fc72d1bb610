// What the process holds right now, read from /proc: its threads and its open
// descriptors.  Tests and benchmarks compare these before and after to find
// a thread or a socket left behind.
#pragma once

#include <filesystem>

namespace test {

inline int CountEntries(const char* dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

inline int ThreadCount() {
    return CountEntries("/proc/self/task");
}

inline int FdCount() {
    return CountEntries("/proc/self/fd");
}

} // namespace test
