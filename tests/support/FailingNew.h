// Allocation failure on demand, for the C interfaces' tests: while a
// FailingAllocations object lives, this thread's allocations of at least
// `from` bytes throw std::bad_alloc (from the replaceable operator new of
// the test program, which the libraries' allocations reach too).  Other
// threads allocate as usual.
#pragma once

#include <cstddef>

namespace test {

class FailingAllocations {
public:
    explicit FailingAllocations(std::size_t from = 0);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // Allocations refused while this object lived.
    std::size_t refused() const;

private:
    std::size_t previous_;
    std::size_t refusedBefore_;
};

} // namespace test
