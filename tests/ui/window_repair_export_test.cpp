// The commands that write files: Repair (the rebuilt database of the checked objects)
// and Export CSV (the table in the grid), with their enabled states, questions and
// notices.

#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "tests/support/files.h"
#include "tests/ui/window_harness.h"
#include "ui/command_bar.h"

namespace pw::ui::test {
namespace {

struct WindowWrites : WindowTest, testing::Test {
    std::string path;
    void SetUp() override { path = MakeShopDatabase(folder.File("shop.db")); }

    bool Trigger(QAction* action) {
        if (!action->isEnabled()) return false;
        action->trigger();
        return WaitForWorker(*frame);
    }
    QAction* Repair() const { return frame->commandBar()->repair(); }
    QAction* ExportCsv() const { return frame->commandBar()->exportCsv(); }
    std::string LastBox() const { return shell.boxes.empty() ? "" : shell.boxes.back().Text(); }
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(WindowWrites, RepairWritesTheCheckedObjectsAndAsksBeforeReplacing) {
    EXPECT_FALSE(Repair()->isEnabled());
    ASSERT_TRUE(Open(path));
    EXPECT_TRUE(Repair()->isEnabled());

    // Nothing checked: nothing written, and the user is told.
    const std::string output = folder.File("Repaired_shop.db");
    ASSERT_TRUE(Trigger(Repair()));
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_EQ(LastBox(), "Pagewright v18.0: No object is checked: nothing was written.");

    Click(*frame->objectTree(), Root(*frame), Part::CheckBox);
    ASSERT_TRUE(Trigger(Repair()));
    EXPECT_EQ(LastBox(), "Pagewright v18.0: The repaired database is written to " + output +
                             ".\n15 rows written.");
    for (const char* query : {"SELECT rowid, * FROM customers", "SELECT rowid, * FROM orders"})
        EXPECT_EQ(pw::test::QueryRows(output, query), pw::test::QueryRows(path, query)) << query;
    EXPECT_EQ(pw::test::QueryColumn(output, "SELECT name FROM sqlite_master ORDER BY name"),
              pw::test::QueryColumn(path, "SELECT name FROM sqlite_master ORDER BY name"));

    // An existing output: No keeps it as it is and writes nothing.
    pw::test::ExecuteSql(output, "DELETE FROM orders");
    shell.questionAnswer = MessageAnswer::No;
    const size_t boxes = shell.boxes.size();
    ASSERT_TRUE(Trigger(Repair()));
    ASSERT_EQ(shell.boxes.size(), boxes + 1);
    EXPECT_NE(LastBox().find(" Already exist."), std::string::npos) << LastBox();
    EXPECT_TRUE(pw::test::QueryRows(output, "SELECT * FROM orders").empty());

    shell.questionAnswer = MessageAnswer::Yes;
    ASSERT_TRUE(Trigger(Repair()));
    EXPECT_EQ(pw::test::QueryRows(output, "SELECT count(*) FROM orders"),
              pw::test::QueryRows(path, "SELECT count(*) FROM orders"));
}

TEST_F(WindowWrites, ARepairThatCannotWriteItsOutputSaysSoAndNothingElse) {
    ASSERT_TRUE(Open(path));
    Click(*frame->objectTree(), Root(*frame), Part::CheckBox);
    // A folder holds the output's name: no user, root included, can put a file there.
    const std::string output = folder.File("Repaired_shop.db");
    std::filesystem::create_directory(output);
    pw::test::WriteBytes(output + "/kept", pw::test::Bytes{'k'});

    ASSERT_TRUE(Trigger(Repair()));
    const std::string failed =
        "Pagewright v18.0: The repaired database could not be written to " + output + ": ";
    EXPECT_EQ(LastBox().rfind(failed, 0), 0u) << LastBox();
    for (const ShownBox& box : shell.boxes)
        EXPECT_EQ(box.Text().find("is written to"), std::string::npos) << box.Text();
    EXPECT_TRUE(std::filesystem::exists(output + "/kept"));
    EXPECT_FALSE(std::filesystem::exists(output + ".partial"));
}

// A window whose repair thread waits when it writes the row at a given progress
// position, until the test lets it go on: the build is then surely in its middle.
class PausingRepairFrame : public CMainFrame {
  public:
    using CMainFrame::CMainFrame;
    std::atomic<uint64_t> pauseAt{0};
    std::atomic<bool> paused{false};
    std::promise<void> release;

    void SetProgressPosition(uint64_t position) override {
        CMainFrame::SetProgressPosition(position);
        if (position != 0 && pauseAt.compare_exchange_strong(position, 0)) {
            std::future<void> go = release.get_future();
            paused = true;
            go.wait();
        }
    }
};

struct WindowRepairStop : WindowWrites {
    PausingRepairFrame* pausing = nullptr;
    void SetUp() override {
        auto window = std::make_unique<PausingRepairFrame>(shell, Options());
        pausing = window.get();
        Show(std::move(window));
        WindowWrites::SetUp();
    }
};

TEST_F(WindowRepairStop, AStoppedRepairReplacesNothingAndSaysSo) {
    ASSERT_TRUE(Open(path));
    Click(*frame->objectTree(), Root(*frame), Part::CheckBox);
    const std::string output = folder.File("Repaired_shop.db");
    const pw::test::Bytes old{'o', 'l', 'd'};
    pw::test::WriteBytes(output, old);

    // Replacing is agreed to, then Stop comes while the rows are being written.
    pausing->pauseAt = 5;
    Repair()->trigger();
    ASSERT_TRUE(WaitUntil([&] { return pausing->paused.load(); }));
    EXPECT_TRUE(std::filesystem::exists(output + ".partial"));
    frame->OnStop();
    EXPECT_FALSE(g_bBusy);
    pausing->release.set_value();
    ASSERT_TRUE(WaitForWorker(*frame));

    EXPECT_EQ(LastBox(), "Pagewright v18.0: The repair was stopped: nothing was written to " +
                             output + ", and no file was replaced.");
    for (const ShownBox& box : shell.boxes)
        EXPECT_EQ(box.Text().find("is written to"), std::string::npos) << box.Text();
    EXPECT_EQ(pw::test::ReadBytes(output), old);
    EXPECT_FALSE(std::filesystem::exists(output + ".partial"));
    const std::vector<std::string> log = LogPane(*frame);
    EXPECT_NE(
        std::find(log.begin(), log.end(),
                  "Build stopped: nothing was written to " + output + " and no file was replaced"),
        log.end());

    // The stop ended that build only: the next one is whole.
    ASSERT_TRUE(Trigger(Repair()));
    EXPECT_EQ(LastBox(), "Pagewright v18.0: The repaired database is written to " + output +
                             ".\n15 rows written.");
}

TEST_F(WindowWrites, ExportCsvWritesTheTableInTheGrid) {
    ASSERT_TRUE(Open(path));
    EXPECT_FALSE(ExportCsv()->isEnabled());
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::View, "big_orders")));
    EXPECT_FALSE(ExportCsv()->isEnabled());
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "customers")));
    ASSERT_TRUE(ExportCsv()->isEnabled());

    // Cancelling the save dialog writes nothing and starts no worker.
    shell.saveFileToChoose.clear();
    const size_t boxes = shell.boxes.size();
    ExportCsv()->trigger();
    EXPECT_FALSE(frame->WorkerRunning());
    EXPECT_EQ(shell.boxes.size(), boxes);
    ASSERT_EQ(shell.suggestedSaveFiles.size(), 1u);
    EXPECT_EQ(shell.suggestedSaveFiles[0].toStdString(), folder.File("customers.csv"));

    const std::string csv = folder.File("out dir é.csv");
    shell.saveFileToChoose = QString::fromStdString(csv);
    ASSERT_TRUE(Trigger(ExportCsv()));
    EXPECT_EQ(ReadText(csv), "id,name,city\r\n1,O'Brien,Cork\r\n2,Zoë,\r\n3,Ann,Oslo\r\n");
    EXPECT_EQ(LastBox(), "Pagewright v18.0: 3 rows exported to " + csv + ".");

    // A place that cannot be written is told, not reported as success.
    shell.saveFileToChoose = QString::fromStdString(folder.File("missing/customers.csv"));
    ASSERT_TRUE(Trigger(ExportCsv()));
    EXPECT_EQ(LastBox(), "Pagewright v18.0: The rows could not be written to " +
                             folder.File("missing/customers.csv") + ".");
}

}  // namespace
}  // namespace pw::ui::test
