#include "ui/job_runner.h"

#include <QCoreApplication>
#include <QThread>

namespace pw::ui {

JobRunner::JobRunner(std::atomic<bool>& busy, std::atomic<bool>& stop) : busy_(busy), stop_(stop) {}

JobRunner::~JobRunner() {
    // A thread left running would run on into a freed job: wait rather than crash. The
    // owner is being destroyed, so the results are not handed over.
    if (!thread_) return;
    thread_->wait();
    handover_.Acquire();
    delete thread_;
}

void JobRunner::Start(std::unique_ptr<Job> job) {
    if (thread_) return;
    job_ = std::move(job);
    busy_ = true;
    stop_ = false;
    const uint64_t generation = ++generation_;
    Job* running = job_.get();
    thread_ = QThread::create([this, running] {
        running->Run(StopToken(stop_));
        // The job's last step: a stop confirmed during it ended this job only.
        stop_ = false;
        busy_ = false;
        handover_.Release();
    });
    connect(thread_, &QThread::finished, this,
            [this, generation] { OnThreadFinished(generation); });
    thread_->start();
}

void JobRunner::RequestStop() {
    if (!thread_) return;
    busy_ = false;
    stop_ = true;
}

bool JobRunner::WaitForEnd(QDeadlineTimer deadline) {
    while (thread_) {
        if (thread_->wait(QDeadlineTimer(5))) {
            EndJob();
            break;
        }
        if (deadline.hasExpired()) return false;
        // The job's last steps are calls that the UI thread executes.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
}

void JobRunner::OnThreadFinished(uint64_t generation) {
    if (generation != generation_ || !thread_) return;
    EndJob();
}

void JobRunner::EndJob() {
    if (!thread_) return;
    thread_->wait();
    handover_.Acquire();
    delete thread_;
    thread_ = nullptr;
    std::unique_ptr<Job> job = std::move(job_);
    job->Finish();
    job.reset();
    emit ended();
}

}  // namespace pw::ui
