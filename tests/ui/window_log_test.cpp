// A database with a write-ahead log beside it, through the window: the Open dialog says
// what the log holds, the grid shows the current state and the caption says where it
// came from.

#include <gtest/gtest.h>

#include <QLabel>

#include "tests/support/page_version_fixtures.h"
#include "tests/ui/window_harness.h"
#include "ui/caption_bar.h"

namespace pw::ui::test {
namespace {

struct WindowLog : WindowTest, testing::Test {};

TEST_F(WindowLog, TheDialogTheGridAndTheCaptionFollowTheLog) {
    const std::string path = folder.File("app.db");
    {
        pw::test::WalSession db(folder.File("live"), 4096, true);
        db.Exec(
            "create table t(id integer primary key, v text);"
            "insert into t values(1, 'one'), (2, 'two');");
        db.Exec("pragma wal_checkpoint(truncate);");
        db.Exec("update t set v = 'changed' where id = 2;");
        db.CopyTo(path);
    }
    ASSERT_TRUE(Open(path));
    ASSERT_EQ(shell.probes.size(), 1u);
    EXPECT_EQ(shell.probes[0].versions, "WAL: 1 frames, 1 commits, 1 pages newer than the file");

    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "t")));
    EXPECT_EQ(GridCells(*frame),
              (std::vector<std::vector<std::string>>{{"1", "one"}, {"2", "changed"}}));
    EXPECT_EQ(frame->captionBar()->text(), " t[2] (through the WAL: 1 commits)");
}

}  // namespace
}  // namespace pw::ui::test
