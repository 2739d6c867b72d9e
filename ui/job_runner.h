#pragma once
// Runs the window's jobs, one at a time, each on a thread of its own, and keeps the two
// flags every command tests: busy (what the user sees: a run that Stop may end, and
// that refuses the other commands) and stop (what the job and its engine test).
//
// A job's life:   Start ──► running ──► its Run returns ──► ended (Finish, ended())
//                              │                   ▲
//                              └── RequestStop ────┘  (stopping: no longer busy, but
//                                                      the job still exists until it
//                                                      returns from its engine call)
// Busy is set at Start and cleared when the job returns from Run, or at once by a
// confirmed Stop, so that the window is the user's again at once; Running() stays true
// until the job has truly ended, and no other job starts before that. Stop is cleared
// at Start and at the job's end, so a stop never carries over into the next job.
//
// The end of a job arrives as a queued call carrying the job's generation: a call left
// over from a job already ended through WaitForEnd is dropped.

#include <QDeadlineTimer>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>

#include "ui/job.h"
#include "ui/thread_handover.h"

class QThread;

namespace pw::ui {

class JobRunner : public QObject {
    Q_OBJECT
  public:
    JobRunner(std::atomic<bool>& busy, std::atomic<bool>& stop);
    // The owner lets no job outlive it (WaitForEnd first).
    ~JobRunner() override;

    // A job exists: running, or stopped and still ending.
    bool Running() const { return thread_ != nullptr; }
    // Only while no job exists.
    void Start(std::unique_ptr<Job> job);
    // The confirmed Stop: busy ends at once, the job is asked to end.
    void RequestStop();
    // Waits for the running job's end until deadline, serving what the job asks of the
    // UI thread meanwhile. True when no job exists any more.
    bool WaitForEnd(QDeadlineTimer deadline);

  signals:
    // A job has ended, its Finish has run and its thread is gone.
    void ended();

  private:
    void OnThreadFinished(uint64_t generation);
    void EndJob();

    std::atomic<bool>& busy_;
    std::atomic<bool>& stop_;
    std::unique_ptr<Job> job_;
    QThread* thread_ = nullptr;
    uint64_t generation_ = 0;
    // Orders what the job wrote on its thread before what Finish reads.
    HandOver handover_;
};

}  // namespace pw::ui
