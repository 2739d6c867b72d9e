// The busy and stop rules: what is refused while a worker runs, Stop, a load stopped
// in its middle and the loads after it, and closing the window.

#include <gtest/gtest.h>

#include <QAction>
#include <QProgressBar>
#include <QTimer>
#include <future>

#include "tests/ui/window_harness.h"
#include "ui/caption_bar.h"
#include "ui/command_bar.h"
#include "ui/record_model.h"
#include "ui/status_bar.h"

namespace pw::ui::test {
namespace {

constexpr const char* kCompletedText =
    "Scanning process for selected file has been completed successfully.";
constexpr int kBigRows = 200'000;

// A window whose table-load thread waits after handing over its first batch of rows,
// until the test lets it go on: a load is then surely in its middle.
class PausingFrame : public CMainFrame {
  public:
    using CMainFrame::CMainFrame;
    std::atomic<bool> pauseNext{false};
    std::atomic<bool> paused{false};
    std::promise<void> release;

  protected:
    void DeliverRows(uint64_t generation, RowLocations&& batch) override {
        CMainFrame::DeliverRows(generation, std::move(batch));
        if (pauseNext.exchange(false)) {
            paused = true;
            release.get_future().wait();
        }
    }
};

struct WindowBusy : WindowTest, testing::Test {
    PausingFrame* pausing = nullptr;
    std::string path;

    void SetUp() override {
        auto window = std::make_unique<PausingFrame>(shell, Options());
        pausing = window.get();
        Show(std::move(window));
        path = MakeShopDatabase(folder.File("shop.db"));
        pw::test::ExecuteSql(path,
                             "CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT);"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                             " WHERE i < " +
                                 std::to_string(kBigRows) +
                                 ")"
                                 " INSERT INTO big SELECT i, 'name ' || i FROM n;");
    }
    // Starts a load of a table and waits until it is paused in its middle.
    bool StartPausedLoad(const char* table) {
        pausing->pauseNext = true;
        pausing->paused = false;
        pausing->release = std::promise<void>();
        Click(*frame->objectTree(), Child(*frame, ObjectKind::Table, table), Part::Label);
        return WaitUntil([&] { return pausing->paused.load(); });
    }
    void Release() { pausing->release.set_value(); }
};

TEST_F(WindowBusy, EveryCommandIsRefusedWhileTheScanRuns) {
    QAction* stop = frame->commandBar()->stop();
    EXPECT_FALSE(stop->isEnabled());
    // The completion notice is shown by the open thread while it is still busy.
    std::vector<std::string> duringScan;
    bool stopEnabled = false;
    shell.onMessage = [&](const MessageBox& box) -> std::optional<MessageAnswer> {
        if (box.text != kCompletedText) return std::nullopt;
        stopEnabled = stop->isEnabled();
        const size_t before = shell.boxes.size();
        frame->OnOpen();
        frame->close();
        frame->OnHelp();
        frame->OnAbout();
        Click(*frame->objectTree(), Group(*frame, ObjectKind::Table), Part::Label);
        for (size_t i = before; i < shell.boxes.size(); ++i)
            duringScan.push_back(shell.boxes[i].Text());
        return MessageAnswer::Ok;
    };
    ASSERT_TRUE(Open(path));
    EXPECT_TRUE(stopEnabled);
    EXPECT_EQ(duringScan,
              (std::vector<std::string>{
                  "Pagewright v18.0: Please wait for the running process.",
                  "Pagewright v18.0: Please stop the running process to close the application.",
                  "Pagewright v18.0: Please stop the running process to continue the process.",
                  "Pagewright v18.0: Please stop the running process to continue the process.",
                  "Pagewright v18.0: Please wait for the running process.",
              }));
    EXPECT_EQ(shell.fileDialogs, 1);
    EXPECT_EQ(shell.aboutDialogs, 0);
    EXPECT_TRUE(shell.urls.empty());
    EXPECT_TRUE(shell.exitCodes.empty());
    EXPECT_FALSE(stop->isEnabled());

    // Idle again: Help and About work.
    frame->OnHelp();
    frame->OnAbout();
    EXPECT_EQ(shell.urls.size(), 1u);
    EXPECT_EQ(shell.aboutDialogs, 1);
}

TEST_F(WindowBusy, AStoppedLoadEndsAtOnceAndTheNextLoadsAreWhole) {
    ASSERT_TRUE(Open(path));
    QAction* stop = frame->commandBar()->stop();
    ASSERT_TRUE(StartPausedLoad("big"));
    EXPECT_TRUE(stop->isEnabled());

    // A click on another table meanwhile is refused, and the table being loaded stays selected.
    QTreeWidgetItem* big = Child(*frame, ObjectKind::Table, "big");
    Click(*frame->objectTree(), Child(*frame, ObjectKind::Table, "orders"), Part::Label);
    EXPECT_EQ(frame->objectTree()->currentItem(), big);
    EXPECT_EQ(shell.Texts().back(), "Pagewright v18.0: Please wait for the running process.");

    // No: the load goes on.
    shell.questionAnswer = MessageAnswer::No;
    frame->OnStop();
    EXPECT_EQ(shell.boxes.back().box.text, "Are you sure to stop the running process?");
    EXPECT_EQ(shell.boxes.back().box.buttons, MessageButtons::YesNo);
    EXPECT_TRUE(g_bBusy);
    EXPECT_FALSE(frame->m_bStopRequested);
    // Yes: busy ends at once, the engine is asked to stop.
    shell.questionAnswer = MessageAnswer::Yes;
    frame->OnStop();
    EXPECT_FALSE(g_bBusy);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(frame->m_bStopRequested);

    // The stopped load ends at once, with the rows found so far and its usual steps.
    Release();
    ASSERT_TRUE(WaitForWorker(*frame));
    const uint64_t found = frame->recordModel()->RowTotal();
    EXPECT_GT(found, 0u);
    EXPECT_LT(found, uint64_t{kBigRows});
    // A partial table says so, in the caption, the status bar and the log.
    EXPECT_EQ(frame->captionBar()->text(), " big[" + QString::number(found) + "], stopped");
    EXPECT_EQ(frame->statusBarControl()->stateText(),
              "big[" + QString::number(found) + "], stopped");
    const std::vector<std::string> lines = LogPane(*frame);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Scanning process completed for folder:  big");
    EXPECT_EQ(lines.back(), "Loading of big was stopped: " + std::to_string(found) +
                                " rows were read before the stop");
    EXPECT_FALSE(frame->m_bStopRequested);

    // A click on another table while a stopped load is still ending waits for it.
    ASSERT_TRUE(StartPausedLoad("big"));
    frame->OnStop();
    QTimer::singleShot(50, [&] { Release(); });
    ASSERT_TRUE(frame->WorkerRunning());
    ASSERT_TRUE(WindowTest::Load(Child(*frame, ObjectKind::Table, "orders")));
    EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, "SELECT * FROM orders"));
    EXPECT_EQ(frame->captionBar()->text(), " orders[12]");

    // And the stopped table loads whole the next time.
    ASSERT_TRUE(WindowTest::Load(big));
    EXPECT_EQ(frame->recordModel()->RowTotal(), uint64_t{kBigRows});
    EXPECT_EQ(frame->captionBar()->text(), " big[" + QString::number(kBigRows) + "]");
    EXPECT_EQ(frame->recordModel()->CellText(kBigRows - 1, 1), "name " + QString::number(kBigRows));
}

TEST_F(WindowBusy, AStopLeftOverFromAScanDoesNotEmptyTheNextLoad) {
    // Stop confirmed during the scan: the scan runs to its end regardless.
    shell.onMessage = [&](const MessageBox& box) -> std::optional<MessageAnswer> {
        if (box.text == kCompletedText) frame->OnStop();
        return std::nullopt;
    };
    ASSERT_TRUE(Open(path));
    shell.onMessage = nullptr;
    const std::vector<std::string> texts = shell.Texts();
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Pagewright v18.0: " + std::string(kCompletedText),
                         "Pagewright v18.0: Are you sure to stop the running process?"}));
    EXPECT_TRUE(Root(*frame)->isExpanded());
    ASSERT_TRUE(WindowTest::Load(Child(*frame, ObjectKind::Table, "orders")));
    EXPECT_EQ(frame->recordModel()->RowTotal(), 12u);
}

TEST_F(WindowBusy, AFileBeingOpenedBecomesTheWindowsOnlyWhenItsOpenHasEnded) {
    // A Stop confirmed at the scan's completion notice gives the commands back at once,
    // while the open, still running, keeps the engine it is making to itself.
    QAction* repair = frame->commandBar()->repair();
    bool engineDuringScan = true, busyAfterStop = true, repairAfterStop = true;
    bool runningAfterStop = false;
    shell.questionAnswer = MessageAnswer::Yes;
    shell.onMessage = [&](const MessageBox& box) -> std::optional<MessageAnswer> {
        if (box.text != kCompletedText) return std::nullopt;
        engineDuringScan = frame->engine() != nullptr;
        frame->OnStop();
        busyAfterStop = g_bBusy;
        runningAfterStop = frame->WorkerRunning();
        repairAfterStop = repair->isEnabled();
        return MessageAnswer::Ok;
    };
    ASSERT_TRUE(Open(path));
    EXPECT_FALSE(engineDuringScan);
    EXPECT_FALSE(busyAfterStop);
    EXPECT_TRUE(runningAfterStop);
    EXPECT_FALSE(repairAfterStop);
    EXPECT_NE(frame->engine(), nullptr);
    EXPECT_TRUE(repair->isEnabled());
    EXPECT_FALSE(frame->m_bStopRequested);
}

TEST_F(WindowBusy, ClosingAsksReleasesTheFileAndEndsTheProcess) {
    ASSERT_TRUE(Open(path));
    shell.questionAnswer = MessageAnswer::No;
    frame->close();
    EXPECT_EQ(shell.boxes.back().box.text, "Do you want to close the application?");
    EXPECT_EQ(shell.boxes.back().box.icon, MessageIcon::Question);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_NE(frame->engine(), nullptr);
    EXPECT_TRUE(shell.exitCodes.empty());

    shell.questionAnswer = MessageAnswer::Yes;
    frame->close();
    EXPECT_EQ(frame->engine(), nullptr);
    EXPECT_FALSE(frame->logFile().IsOpen());
    EXPECT_EQ(shell.boxes.back().Text(),
              "Pagewright v18.0: Log file path: " + frame->logFile().Path());
    // Closing opens no web page.
    EXPECT_TRUE(shell.urls.empty());
    EXPECT_EQ(shell.exitCodes, std::vector<int>{-1});
}

TEST_F(WindowBusy, AClosePressedWhileAStoppedLoadEndsWaitsForItsEnd) {
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(StartPausedLoad("big"));
    frame->OnStop();
    frame->close();
    // The engine is still in the worker's hands: nothing is released yet.
    EXPECT_TRUE(frame->ClosePending());
    EXPECT_NE(frame->engine(), nullptr);
    EXPECT_TRUE(shell.exitCodes.empty());
    Release();
    ASSERT_TRUE(WaitUntil([&] { return !shell.exitCodes.empty(); }));
    EXPECT_FALSE(frame->WorkerRunning());
    EXPECT_EQ(frame->engine(), nullptr);
    EXPECT_EQ(shell.exitCodes, std::vector<int>{-1});
}

}  // namespace
}  // namespace pw::ui::test
