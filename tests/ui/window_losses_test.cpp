// A loss is never hidden: a damaged table says what was lost beside its row count, in
// the caption and the status bar; Repair's closing message names what it could not
// recover; the log reads in order and follows its newest line.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QScrollBar>

#include "tests/support/damaged_copy.h"
#include "tests/support/files.h"
#include "tests/ui/window_harness.h"
#include "ui/caption_bar.h"
#include "ui/command_bar.h"
#include "ui/loss_watch.h"
#include "ui/output_wnd.h"
#include "ui/record_model.h"
#include "ui/status_bar.h"

namespace pw::ui::test {
namespace {

struct WindowLosses : WindowTest, testing::Test {
    std::string sound, damaged;
    void SetUp() override {
        sound = folder.File("sound.db");
        // Small pages: the table's leaves are pages 3 and on, under its root, page 2.
        pw::test::CreateDatabase(sound, R"sql(
            PRAGMA page_size = 1024;
            CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
                INSERT INTO big SELECT i, 'name ' || i FROM n;
            CREATE TABLE small(x);
            INSERT INTO small VALUES(1);
        )sql");
        damaged = folder.File("damaged.db");
        pw::test::WriteBytes(damaged, pw::test::ZeroedPage(pw::test::ReadBytes(sound), 5, 1024));
    }
};

TEST_F(WindowLosses, ADamagedTableSaysWhatWasLostBesideItsRowCount) {
    ASSERT_TRUE(Open(damaged));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "big")));
    const uint64_t rows = frame->recordModel()->RowTotal();
    EXPECT_GT(rows, 0u);
    EXPECT_LT(rows, 3000u);
    const QString expected = " big[" + QString::number(rows) + "], 1 unreadable page (page 5)";
    EXPECT_EQ(frame->captionBar()->text(), expected);
    EXPECT_EQ(frame->statusBarControl()->stateText(), expected.trimmed());

    // A sound table of the same file says nothing more than its count.
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "small")));
    EXPECT_EQ(frame->captionBar()->text(), " small[1]");
}

TEST_F(WindowLosses, RepairNamesTheTablesThatLostRows) {
    ASSERT_TRUE(Open(damaged));
    Click(*frame->objectTree(), Root(*frame), Part::CheckBox);
    frame->commandBar()->repair()->trigger();
    ASSERT_TRUE(WaitForWorker(*frame));
    ASSERT_FALSE(shell.boxes.empty());
    const std::string text = shell.boxes.back().box.text;
    EXPECT_NE(text.find("The repaired database is written to"), std::string::npos) << text;
    EXPECT_NE(text.find("\nNot recovered, so not in the repaired database:\n"
                        "Table big: 1 unreadable page (page 5)"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("small:"), std::string::npos) << text;

    // A sound file's repair has nothing to confess.
    ASSERT_TRUE(Open(sound));
    Click(*frame->objectTree(), Root(*frame), Part::CheckBox);
    frame->commandBar()->repair()->trigger();
    ASSERT_TRUE(WaitForWorker(*frame));
    EXPECT_EQ(shell.boxes.back().box.text.rfind("The repaired database is written to", 0), 0u);
    EXPECT_EQ(shell.boxes.back().box.text.find("Not recovered"), std::string::npos);
}

TEST_F(WindowLosses, TheLogReadsInOrderAndFollowsItsNewestLine) {
    ASSERT_TRUE(Open(sound));
    QListWidget& list = *frame->outputWnd()->list();
    for (int i = 0; i < 200; ++i) frame->AddLogLine("line " + std::to_string(i));
    EXPECT_EQ(list.item(list.count() - 1)->text(), "line 199");
    QScrollBar& bar = *list.verticalScrollBar();
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_GT(bar.maximum(), 0);

    // Scrolled up to read an earlier line, the reader is left there.
    bar.setValue(0);
    frame->AddLogLine("one more");
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(list.item(list.count() - 1)->text(), "one more");
}

// Only lines that tell of a loss count, whatever the table is called.
TEST(LossWatch, PicksTheLossLinesOutOfTheLog) {
    LossWatch watch;
    for (const char* line : {
             "Table t: 3 damaged rows, 2 unreadable pages (pages 5, 9)",
             "Table t: rows from 2 pages cut off from the table's tree",
             "Table t: 4 deleted rows found",
             "Scanning process completed for folder:  t",
             "Table a: b: 1 unreadable cell",
             "Schema: 1 child page number outside the file or already read",
             "Table x contain 5 rows",
         })
        watch.Take(line);
    EXPECT_EQ(watch.lines(), (std::vector<std::string>{
                                 "Table t: 3 damaged rows, 2 unreadable pages (pages 5, 9)",
                                 "Table a: b: 1 unreadable cell",
                                 "Schema: 1 child page number outside the file or already read"}));
    EXPECT_EQ(watch.Parts(),
              "3 damaged rows, 2 unreadable pages (pages 5, 9), 1 unreadable cell, "
              "1 child page number outside the file or already read");
}

}  // namespace
}  // namespace pw::ui::test
