#pragma once
// One operation of the window (the open of a file, a table's rows or deleted rows, the
// repair, the CSV export, an arrangement of the grid's rows) as an object of its own.
// A job holds copies of what it was started with, so that nothing of the window is read
// for it on its thread after it starts; it runs on a thread of its own, and what it
// found reaches the window in Finish, on the UI thread, after that thread has ended.
// While it runs it reaches the window only through the window's host calls, which the
// UI thread executes.

#include <atomic>

namespace pw::ui {

// Whether the user has confirmed Stop for the running job. The engines read the same
// flag through their host, so a job and its engine end at the same request.
class StopToken {
  public:
    explicit StopToken(const std::atomic<bool>& flag) : flag_(flag) {}
    bool Requested() const { return flag_.load(std::memory_order_relaxed); }
    // For the loops that take the flag itself.
    const std::atomic<bool>* Flag() const { return &flag_; }

  private:
    const std::atomic<bool>& flag_;
};

class Job {
  public:
    virtual ~Job() = default;
    // The work, on the job's own thread.
    virtual void Run(const StopToken& stop) = 0;
    // On the UI thread, once Run has returned and its thread has ended: the results go
    // to the window here, so the window's own state is only ever written on one thread.
    virtual void Finish() {}
};

}  // namespace pw::ui
