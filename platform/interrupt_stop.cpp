#include "platform/interrupt_stop.h"

#include <signal.h>

namespace pw {
namespace {

// A signal handler may only store to a lock-free atomic.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);

std::atomic<std::atomic<bool>*> g_flag{nullptr};
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGINT, SIGTERM};

extern "C" void SetStopFlag(int) {
    if (std::atomic<bool>* flag = g_flag.load()) flag->store(true);
}

}  // namespace

InterruptStop::InterruptStop(std::atomic<bool>& flag) {
    g_flag.store(&flag);
    struct sigaction action = {};
    action.sa_handler = SetStopFlag;
    sigemptyset(&action.sa_mask);
    // The handler gives way to the default after its first signal: a second one ends
    // the process.
    action.sa_flags = SA_RESETHAND;
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

InterruptStop::~InterruptStop() {
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_flag.store(nullptr);
}

}  // namespace pw
