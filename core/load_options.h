#pragma once
// What one call that lists rows is asked to do. Each call carries its own options, so
// that an engine keeps nothing between two loads but what its scan built: no counter
// or flag of one load decides how the next one runs.

#include <atomic>
#include <cstdint>

#include "core/host.h"

namespace pw {

struct LoadOptions {
    // Who moves the progress bar: the load, which counts its rows first, sets the range
    // and steps once per row; or a writer, which set its own range over many tables and
    // moves it as rows are written.
    enum class Progress { CountFirst, Writer };
    Progress progress = Progress::CountFirst;
    // The flag that asks the load to end early; null: the host's.
    const std::atomic<bool>* stop = nullptr;
};

// One load's view of its options: whether it is asked to stop, and its progress steps.
class LoadProgress {
  public:
    LoadProgress(Host& host, const LoadOptions& options)
        : host_(host),
          stop_(options.stop ? *options.stop : host.m_bStopRequested),
          drives_(options.progress == LoadOptions::Progress::CountFirst) {}

    bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }
    // True when this load counts first and moves the bar itself.
    bool DrivesBar() const { return drives_; }

    // The range of a load that drives the bar; the first step shows 1.
    void Start(uint64_t total) {
        if (!drives_) return;
        total_ = total;
        host_.SetProgressRange(total);
        position_ = 1;
    }
    // One row's step.
    void Step() {
        if (drives_) host_.SetProgressPosition(position_++);
    }
    // A stopped load fills the bar: the load is over. A writer's bar is its own.
    void Fill() {
        if (drives_) host_.SetProgressPosition(total_);
    }

  private:
    Host& host_;
    const std::atomic<bool>& stop_;
    bool drives_;
    uint64_t total_ = 0;
    uint64_t position_ = 0;
};

}  // namespace pw
