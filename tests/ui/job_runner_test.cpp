#include "ui/job_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <future>
#include <thread>

#include "tests/ui/window_harness.h"

namespace pw::ui {
namespace {

using test::WaitUntil;

// What a job saw and did, kept outside it: the runner destroys the job at its end.
struct Seen {
    std::atomic<bool> started{false};
    std::atomic<bool> stopAtStart{true};
    std::atomic<bool> stopAtEnd{false};
    std::thread::id finishThread;
    int finishedResult = 0;
};

// A job that waits for the test at its gate before it returns.
class GatedJob : public Job {
  public:
    GatedJob(Seen& seen, std::shared_future<void> gate) : seen_(seen), gate_(std::move(gate)) {}
    void Run(const StopToken& stop) override {
        seen_.stopAtStart = stop.Requested();
        seen_.started = true;
        gate_.wait();
        seen_.stopAtEnd = stop.Requested();
        result_ = 42;
    }
    void Finish() override {
        seen_.finishThread = std::this_thread::get_id();
        seen_.finishedResult = result_;
    }

  private:
    Seen& seen_;
    std::shared_future<void> gate_;
    int result_ = 0;  // written on the job's thread, read in Finish
};

struct JobRunnerTest : testing::Test {
    std::atomic<bool> busy{false};
    std::atomic<bool> stop{false};
    JobRunner runner{busy, stop};
    int ended = 0;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    bool released = false;

    JobRunnerTest() {
        QObject::connect(&runner, &JobRunner::ended, [this] { ++ended; });
    }
    ~JobRunnerTest() override {
        if (!runner.Running()) return;
        if (!released) Release();
        runner.WaitForEnd(QDeadlineTimer::Forever);
    }
    void Release() {
        release.set_value();
        released = true;
    }
    void StartGated(Seen& seen) { runner.Start(std::make_unique<GatedJob>(seen, gate)); }
};

TEST_F(JobRunnerTest, BusyLastsUntilTheJobsEndAndItsResultsArriveOnTheUiThread) {
    stop = true;  // left over from a stop that came after the previous job had ended
    Seen seen;
    StartGated(seen);
    ASSERT_TRUE(WaitUntil([&] { return seen.started.load(); }));
    EXPECT_TRUE(busy);
    EXPECT_FALSE(seen.stopAtStart);
    EXPECT_TRUE(runner.Running());
    EXPECT_EQ(ended, 0);

    Release();
    ASSERT_TRUE(WaitUntil([&] { return !runner.Running(); }));
    EXPECT_FALSE(busy);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(seen.finishThread, std::this_thread::get_id());
    EXPECT_EQ(seen.finishedResult, 42);
}

TEST_F(JobRunnerTest, AStopFreesTheCommandsAtOnceWhileTheJobStillEndsFirst) {
    Seen seen;
    StartGated(seen);
    ASSERT_TRUE(WaitUntil([&] { return seen.started.load(); }));
    runner.RequestStop();
    EXPECT_FALSE(busy);
    EXPECT_TRUE(stop);
    // Still in its engine call: it exists, and no wait shorter than its end collects it.
    EXPECT_FALSE(runner.WaitForEnd(QDeadlineTimer(20)));
    EXPECT_TRUE(runner.Running());
    EXPECT_EQ(ended, 0);

    Release();
    EXPECT_TRUE(runner.WaitForEnd(QDeadlineTimer::Forever));
    EXPECT_TRUE(seen.stopAtEnd);
    EXPECT_EQ(seen.finishedResult, 42);
    EXPECT_EQ(ended, 1);
    // The stop ended that job only.
    EXPECT_FALSE(stop);
    // With no job, Stop changes nothing.
    runner.RequestStop();
    EXPECT_FALSE(stop);
}

TEST_F(JobRunnerTest, TheEndOfAJobAlreadyCollectedDoesNotEndTheNextOne) {
    Seen first;
    std::promise<void> open;
    open.set_value();
    runner.Start(std::make_unique<GatedJob>(first, open.get_future().share()));
    // Collected by the wait; the thread's own end notice is still queued.
    ASSERT_TRUE(runner.WaitForEnd(QDeadlineTimer::Forever));
    ASSERT_EQ(ended, 1);

    Seen second;
    StartGated(second);
    ASSERT_TRUE(WaitUntil([&] { return second.started.load(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(runner.Running());
    EXPECT_TRUE(busy);
    EXPECT_EQ(ended, 1);

    Release();
    ASSERT_TRUE(WaitUntil([&] { return !runner.Running(); }));
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(second.finishedResult, 42);
}

}  // namespace
}  // namespace pw::ui
