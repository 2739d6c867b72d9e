#pragma once
// Ctrl-C (or a plain kill) as a stop request. While an InterruptStop lives, the first
// SIGINT or SIGTERM sets the flag instead of ending the process, so that a long
// operation that reads the flag ends cleanly and leaves no half-written file behind. A
// second signal ends the process as usual, for whatever does not read the flag.

#include <atomic>

namespace pw {

class InterruptStop {
  public:
    // One at a time: the signals have one handler per process.
    explicit InterruptStop(std::atomic<bool>& flag);
    ~InterruptStop();
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;
};

}  // namespace pw
