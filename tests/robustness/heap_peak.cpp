/*
 * Counts the bytes held through the replaced global new and delete in one process-wide total, and
 * keeps the highest total reached in a second atomic. A HeapPeak records the current total as its
 * start and resets the peak to it; Bytes then reports how far the peak rose above that start. Both
 * counters are shared by every HeapPeak, so constructing a second one resets the peak the first
 * one reads.
 */
#include "tests/robustness/heap_peak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace pw::test {
namespace {

std::atomic<int64_t> g_held{0};
std::atomic<int64_t> g_peak{0};

void* Allocate(std::size_t size) {
    // A zero-byte request still gets its own block, since new must return a distinct pointer.
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    // The usable size, not the requested one, is counted, and Release subtracts the same measure.
    // fetch_add returns the old total, so the size is added once more to get the new one.
    const int64_t held = g_held.fetch_add(static_cast<int64_t>(malloc_usable_size(block))) +
                         static_cast<int64_t>(malloc_usable_size(block));
    // Raises the peak to held unless another thread already set it higher; a failed
    // compare_exchange reloads peak and the loop tests again.
    for (int64_t peak = g_peak.load(); held > peak && !g_peak.compare_exchange_weak(peak, held);) {
    }
    return block;
}

void Release(void* block) noexcept {
    if (!block) return;
    g_held.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)));
    std::free(block);
}

}  // namespace

HeapPeak::HeapPeak() : start_(g_held.load()) {
    g_peak.store(start_);
}

uint64_t HeapPeak::Bytes() const {
    const int64_t peak = g_peak.load();
    // Gives 0 rather than a negative count when a later HeapPeak reset the peak below this one's
    // start.
    return peak > start_ ? static_cast<uint64_t>(peak - start_) : 0;
}

}  // namespace pw::test

void* operator new(std::size_t size) {
    return pw::test::Allocate(size);
}
void* operator new[](std::size_t size) {
    return pw::test::Allocate(size);
}
// The nothrow form turns Allocate's bad_alloc into nullptr; the nothrow array form forwards here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return pw::test::Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* block) noexcept {
    pw::test::Release(block);
}
void operator delete[](void* block) noexcept {
    pw::test::Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    pw::test::Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    pw::test::Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    pw::test::Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    pw::test::Release(block);
}
