// A database with a write-ahead log beside it, through the window: the Open dialog says
// what the log holds, the grid shows the current state and the caption says where it
// came from; Show earlier versions lists what the log's earlier versions held.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>

#include "tests/support/page_version_fixtures.h"
#include "tests/ui/window_harness.h"
#include "ui/caption_bar.h"
#include "ui/command_bar.h"
#include "ui/record_model.h"

namespace pw::ui::test {
namespace {

struct WindowLog : WindowTest, testing::Test {
    // t holds (1, 'one') and (2, 'two') in the file; each change is a commit in the log.
    std::string DatabaseWithLog(std::initializer_list<const char*> changes) {
        const std::string path = folder.File("app.db");
        pw::test::WalSession db(folder.File("live"), 4096, true);
        db.Exec(
            "create table t(id integer primary key, v text);"
            "insert into t values(1, 'one'), (2, 'two');");
        db.Exec("pragma wal_checkpoint(truncate);");
        for (const char* change : changes) db.Exec(change);
        db.CopyTo(path);
        return path;
    }
};

TEST_F(WindowLog, TheDialogTheGridAndTheCaptionFollowTheLog) {
    const std::string path = DatabaseWithLog({"update t set v = 'changed' where id = 2;"});
    ASSERT_TRUE(Open(path));
    ASSERT_EQ(shell.probes.size(), 1u);
    EXPECT_EQ(shell.probes[0].versions, "WAL: 1 frames, 1 commits, 1 pages newer than the file");

    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "t")));
    EXPECT_EQ(GridCells(*frame),
              (std::vector<std::vector<std::string>>{{"1", "one"}, {"2", "changed"}}));
    EXPECT_EQ(frame->captionBar()->text(), " t[2] (through the WAL: 1 commits)");
}

// Show earlier versions: the rows the log's earlier versions of a table held, each after
// the version it was read in; off for a file read without a log or journal.
TEST_F(WindowLog, ShowEarlierVersionsListsTheirRowsAfterTheirVersion) {
    const std::string path =
        DatabaseWithLog({"delete from t where id = 1;", "update t set v = 'deux' where id = 2;"});
    QAction* show = frame->commandBar()->earlierVersions();
    ASSERT_TRUE(Open(path));
    EXPECT_FALSE(show->isEnabled());
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "t")));
    ASSERT_TRUE(show->isEnabled());
    EXPECT_EQ(GridCells(*frame), (std::vector<std::vector<std::string>>{{"2", "deux"}}));

    show->trigger();
    ASSERT_TRUE(WaitForWorker(*frame));
    const RecordModel& model = *frame->recordModel();
    std::vector<std::string> headings;
    for (int column = 0; column < model.GridColumns(); ++column)
        headings.push_back(
            model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    EXPECT_EQ(headings, (std::vector<std::string>{"version", "id< P.K >", "v"}));
    EXPECT_EQ(GridCells(*frame), (std::vector<std::vector<std::string>>{
                                     {"commit 1 (frame 1)", "2", "two"},
                                     {"file (before the WAL)", "1", "one"},
                                 }));
    EXPECT_NE(frame->statusText().toStdString().find(" t (earlier versions)[2]"), std::string::npos)
        << frame->statusText().toStdString();
    // Export writes live or deleted rows, never the grid of earlier versions.
    EXPECT_FALSE(frame->commandBar()->exportCsv()->isEnabled());
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "t")));
    EXPECT_TRUE(frame->commandBar()->exportCsv()->isEnabled());
}

TEST_F(WindowLog, ShowEarlierVersionsIsOffForAFileReadAlone) {
    const std::string path = MakeShopDatabase(folder.File("shop.db"));
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "orders")));
    EXPECT_TRUE(frame->commandBar()->deletedRows()->isEnabled());
    EXPECT_FALSE(frame->commandBar()->earlierVersions()->isEnabled());
}

}  // namespace
}  // namespace pw::ui::test
