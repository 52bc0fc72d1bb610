// Fixed-capacity byte FIFO: a ring buffer with its own lock, so that a reader
// may ask for the free room while another thread takes bytes out.

#include "ztutils.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

struct ZtByteFifo {
    // data is null when the buffer could not be made.
    explicit ZtByteFifo(int cap)
        : data(new (std::nothrow) std::byte[static_cast<size_t>(cap)]), capacity(cap) {}

    std::mutex mutex;
    std::unique_ptr<std::byte[]> data;
    const int capacity;
    int head = 0; // index of the oldest byte
    int used = 0;
};

namespace {

// Copies n bytes out of the ring starting at the front without removing them.
void copyFront(const ZtByteFifo& f, std::byte* dst, int n) {
    const int first = std::min(n, f.capacity - f.head);
    std::memcpy(dst, f.data.get() + f.head, static_cast<size_t>(first));
    std::memcpy(dst + first, f.data.get(), static_cast<size_t>(n - first));
}

void dropFront(ZtByteFifo& f, int n) {
    f.used -= n;
    f.head = f.used == 0 ? 0 : (f.head + n) % f.capacity;
}

} // namespace

extern "C" {

ByteFifo zt_buf_open(int /*mode*/, int capacity) {
    if (capacity <= 0)
        return nullptr;
    // Out of memory gives 0: no exception leaves the library.
    auto* fifo = new (std::nothrow) ZtByteFifo(capacity);
    if (fifo && !fifo->data) {
        delete fifo;
        fifo = nullptr;
    }
    return fifo;
}

void zt_buf_close(ByteFifo fifo) {
    delete fifo;
}

int zt_buf_add(ByteFifo fifo, const void* src, int n) {
    if (!fifo || !src || n <= 0)
        return 0;
    std::lock_guard guard(fifo->mutex);
    n = std::min(n, fifo->capacity - fifo->used);
    const int tail = (fifo->head + fifo->used) % fifo->capacity;
    const int first = std::min(n, fifo->capacity - tail);
    const auto* in = static_cast<const std::byte*>(src);
    std::memcpy(fifo->data.get() + tail, in, static_cast<size_t>(first));
    std::memcpy(fifo->data.get(), in + first, static_cast<size_t>(n - first));
    fifo->used += n;
    return n;
}

int zt_buf_get(ByteFifo fifo, void* dst, int n, int /*mode*/) {
    if (!fifo || !dst || n <= 0)
        return 0;
    std::lock_guard guard(fifo->mutex);
    n = std::min(n, fifo->used);
    copyFront(*fifo, static_cast<std::byte*>(dst), n);
    dropFront(*fifo, n);
    return n;
}

int zt_buf_getused(ByteFifo fifo) {
    if (!fifo)
        return 0;
    std::lock_guard guard(fifo->mutex);
    return fifo->used;
}

int zt_buf_getfree(ByteFifo fifo) {
    if (!fifo)
        return 0;
    std::lock_guard guard(fifo->mutex);
    return fifo->capacity - fifo->used;
}

int zt_buf_discard(ByteFifo fifo, int n) {
    if (!fifo || n <= 0)
        return 0;
    std::lock_guard guard(fifo->mutex);
    n = std::min(n, fifo->used);
    dropFront(*fifo, n);
    return n;
}

} // extern "C"
