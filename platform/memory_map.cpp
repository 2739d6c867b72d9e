/*
 * Maps a file read-only and lists each mapping in a fixed table of 64 slots, so that one SIGBUS
 * handler, installed on the first successful Map, can tell whether a faulting address lies in one
 * of them. On a hit the handler maps a zero-filled private page over the faulting page and marks
 * the slot lost, so the interrupted read resumes on zeros. On a miss it hands the signal to the
 * handler that was there before, or to the default action. Map claims a slot under a mutex and
 * Unmap frees it before unmapping. LostPages reads the slot's flag, and Release drops whole pages
 * of a range from residency.
 */
#include "platform/memory_map.h"

#include <sys/mman.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <mutex>

namespace pw {
namespace {

// Views that the SIGBUS handler may repair. Slots are claimed under a mutex but read
// by the handler without one, so every field is an atomic.
struct GuardedView {
    // Nonzero begin marks a slot in use and is the field the handler tests first; end is one past
    // the last mapped byte.
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> lost{false};
};

constexpr int kMaxViews = 64;
GuardedView g_views[kMaxViews];
std::mutex g_viewsMutex;
// Filled by sigaction with whatever SIGBUS action was in place before ours, so faults outside our
// views go where they went before.
struct sigaction g_previousBusHandler {};

void OnBusError(int signal, siginfo_t* info, void* context) {
    auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (auto& view : g_views) {
        uintptr_t begin = view.begin.load(std::memory_order_acquire);
        if (begin != 0 && address >= begin && address < view.end.load(std::memory_order_acquire)) {
            // The mask needs a power-of-two page size. With 4096, address 0x7f001234 gives page
            // 0x7f001000.
            uintptr_t pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
            void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
            // MAP_FIXED puts anonymous zero memory exactly over the lost page, so returning from
            // the handler retries the read and it now succeeds.
            if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
                MAP_FAILED) {
                view.lost.store(true, std::memory_order_release);
                return;
            }
        }
    }
    // Not one of our views: behave as if we had never installed a handler.
    if (g_previousBusHandler.sa_flags & SA_SIGINFO) {
        if (g_previousBusHandler.sa_sigaction) {
            g_previousBusHandler.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previousBusHandler.sa_handler != SIG_DFL &&
               g_previousBusHandler.sa_handler != SIG_IGN) {
        g_previousBusHandler.sa_handler(signal);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
}

void InstallBusHandlerOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        // SA_NODEFER keeps SIGBUS unblocked inside the handler, so the raise at its end is
        // delivered at once instead of waiting for the handler to return.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBusHandler);
    });
}

}  // namespace

MemoryMap::~MemoryMap() {
    Unmap();
}

bool MemoryMap::Map(const File& file, uint64_t length) {
    Unmap();
    if (!file.IsOpen() || length == 0 || length > SIZE_MAX) return false;
    void* view =
        ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, file.Descriptor(), 0);
    if (view == MAP_FAILED) return false;
    InstallBusHandlerOnce();
    {
        std::lock_guard<std::mutex> lock(g_viewsMutex);
        for (int i = 0; i < kMaxViews; ++i) {
            // When all 64 slots are taken, the loop finds none and slot_ stays -1. The map still
            // succeeds, a fault in it is passed on, and LostPages reports false.
            if (g_views[i].begin.load() == 0) {
                slot_ = i;
                g_views[i].lost.store(false);
                g_views[i].end.store(reinterpret_cast<uintptr_t>(view) + length);
                // begin is stored last with release, so a handler that acquire-loads a nonzero
                // begin also sees this view's end and cleared lost flag.
                g_views[i].begin.store(reinterpret_cast<uintptr_t>(view),
                                       std::memory_order_release);
                break;
            }
        }
    }
    data_ = static_cast<const uint8_t*>(view);
    size_ = length;
    return true;
}

void MemoryMap::Unmap() {
    if (!data_) return;
    if (slot_ >= 0) {
        std::lock_guard<std::mutex> lock(g_viewsMutex);
        // begin is cleared first so the handler stops matching this range before its end is zeroed
        // and the memory is unmapped.
        g_views[slot_].begin.store(0, std::memory_order_release);
        g_views[slot_].end.store(0);
        slot_ = -1;
    }
    ::munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(size_));
    data_ = nullptr;
    size_ = 0;
}

bool MemoryMap::LostPages() const {
    return slot_ >= 0 && g_views[slot_].lost.load(std::memory_order_acquire);
}

void MemoryMap::Release(uint64_t offset, uint64_t length) const {
    if (!data_ || offset >= size_) return;
    uint64_t pageSize = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    // Only pages wholly inside the range are released. With 4096-byte pages, offset 100 and length
    // 10000, begin is 4096 and end is 8192. With length 200, end is 0 and nothing is released.
    uint64_t begin = (offset + pageSize - 1) / pageSize * pageSize;
    uint64_t end = std::min(size_, offset + length) / pageSize * pageSize;
    if (end <= begin) return;
    ::madvise(const_cast<uint8_t*>(data_) + begin, static_cast<size_t>(end - begin), MADV_DONTNEED);
}

}  // namespace pw
