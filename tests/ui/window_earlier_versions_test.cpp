// The Show earlier versions command: the rows a log's earlier versions of a table held,
// each after the version it was read in; off for a file read without a log or journal.

#include <gtest/gtest.h>

#include <QAction>

#include "tests/support/page_version_fixtures.h"
#include "tests/ui/window_harness.h"
#include "ui/command_bar.h"
#include "ui/record_model.h"

namespace pw::ui::test {
namespace {

struct WindowEarlierVersions : WindowTest, testing::Test {};

// Two commits after the checkpoint, the delete and then the update, leave earlier states in the
// WAL while the file keeps the checkpointed rows.
TEST_F(WindowEarlierVersions, TheGridShowsTheRowsOfEarlierVersionsAfterTheirVersion) {
    const std::string path = folder.File("app.db");
    {
        pw::test::WalSession db(folder.File("live"), 4096, true);
        db.Exec(
            "create table t(id integer primary key, v text);"
            "insert into t values(1, 'one'), (2, 'two');");
        // A truncating checkpoint writes both rows into the database file and empties the WAL, so
        // the file holds the state before the later changes.
        db.Exec("pragma wal_checkpoint(truncate);");
        db.Exec("delete from t where id = 1;");
        db.Exec("update t set v = 'deux' where id = 2;");
        db.CopyTo(path);
    }
    QAction* show = frame->commandBar()->earlierVersions();
    ASSERT_TRUE(Open(path));
    // With no table loaded, the command stays off.
    EXPECT_FALSE(show->isEnabled());
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "t")));
    ASSERT_TRUE(show->isEnabled());
    // The live grid reads through the WAL: row 1 is gone and row 2 reads "deux".
    EXPECT_EQ(GridCells(*frame), (std::vector<std::vector<std::string>>{{"2", "deux"}}));

    show->trigger();
    ASSERT_TRUE(WaitForWorker(*frame));
    const RecordModel& model = *frame->recordModel();
    std::vector<std::string> headings;
    for (int column = 0; column < model.GridColumns(); ++column)
        headings.push_back(
            model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    EXPECT_EQ(headings, (std::vector<std::string>{"version", "id< P.K >", "v"}));
    // The file also held 2 "two", yet that row appears once, under commit 1; the newer version
    // comes first.
    EXPECT_EQ(GridCells(*frame), (std::vector<std::vector<std::string>>{
                                     {"commit 1 (frame 1)", "2", "two"},
                                     {"file (before the WAL)", "1", "one"},
                                 }));
    EXPECT_NE(frame->statusText().toStdString().find(" t (earlier versions)[2]"), std::string::npos)
        << frame->statusText().toStdString();
}

// A database without a WAL or journal still offers deleted rows, but has no earlier versions to
// show.
TEST_F(WindowEarlierVersions, IsOffForAFileReadAlone) {
    const std::string path = MakeShopDatabase(folder.File("shop.db"));
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "orders")));
    EXPECT_TRUE(frame->commandBar()->deletedRows()->isEnabled());
    EXPECT_FALSE(frame->commandBar()->earlierVersions()->isEnabled());
}

}  // namespace
}  // namespace pw::ui::test
