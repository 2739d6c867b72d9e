// The road of one file through the window: Open, the probe dialog, the tree, a table
// into the grid, a view's text, the caption and the log in the pane and the file.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>

#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/ui/window_harness.h"
#include "ui/caption_bar.h"
#include "ui/command_bar.h"
#include "ui/data_pane.h"
#include "ui/record_model.h"
#include "ui/status_bar.h"

namespace pw::ui::test {
namespace {

// The single notice a successful open shows.
constexpr const char* kCompleted =
    "Pagewright v18.0: Scanning process for selected file has been completed successfully.";

// Fixture joining the window harness with gtest's Test.
struct WindowRoad : WindowTest, testing::Test {};

TEST_F(WindowRoad, OpenShowsTheProbeTheTreeAndTheLog) {
    const std::string path = MakeShopDatabase(folder.File("shop.db"));
    // Before any file is open, the caption asks for one.
    ASSERT_EQ(frame->captionBar()->text().toStdString(),
              "Select database file to continue the recovery process.");
    ASSERT_TRUE(Open(path));

    // The probe dialog is shown once, filled with what it read from the file: page size 4096,
    // version 3 and UTF-8.
    ASSERT_EQ(shell.probes.size(), 1u);
    const ProbeShown& probe = shell.probes[0];
    EXPECT_EQ(probe.path.toStdString(), path);
    EXPECT_EQ(probe.pageSize, "4096");
    EXPECT_TRUE(probe.version3 && !probe.version2);
    EXPECT_TRUE(probe.utf8 && !probe.utf16);

    // A good open shows exactly one box, the information notice.
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{kCompleted});
    EXPECT_EQ(shell.boxes[0].box.icon, MessageIcon::Information);
    // The progress bar is hidden again once the open's worker is done.
    EXPECT_FALSE(frame->statusBarControl()->progress()->isVisible());
    EXPECT_EQ(frame->captionBar()->text().toStdString(), path);

    // The same tree and log lines as the console front end gets from the same file.
    auto console = pw::test::OpenForTest(path);
    ASSERT_EQ(frame->objectTree()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = Root(*frame);
    EXPECT_EQ(root->text(0).toStdString(), path);
    // The root carries -1 and each group carries -2 minus its kind, so TABLES is -2 and TRIGGERS
    // is -5. Object items are told apart from these by their data.
    EXPECT_EQ(ObjectTreeWidget::ItemData(root), -1);
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 4);
    const char* groups[] = {"TABLES  ", "INDEXES  ", "VIEWS  ", "TRIGGERS  "};
    // One index picks the group's child, its label in groups and the ObjectKind compared, so
    // groups must follow ObjectKind's order. Group labels end in two spaces.
    for (int kind = 0; kind < 4; ++kind) {
        EXPECT_EQ(root->child(kind)->text(0), groups[kind]);
        EXPECT_EQ(ObjectTreeWidget::ItemData(root->child(kind)), -2 - kind);
        EXPECT_EQ(ChildTexts(*frame, static_cast<ObjectKind>(kind)),
                  console->ItemTexts(static_cast<ObjectKind>(kind)));
    }
    EXPECT_EQ(ChildTexts(*frame, ObjectKind::Table).size(), 3u);
    EXPECT_EQ(ChildTexts(*frame, ObjectKind::View), std::vector<std::string>{" big_orders"});

    // The pane starts with the window's own "selected for recovery" line and then holds exactly
    // the console's log lines.
    std::vector<std::string> expected = {path + " File is selected for recovery...."};
    expected.insert(expected.end(), console->host.log.begin(), console->host.log.end());
    EXPECT_EQ(LogPane(*frame), expected);
    std::vector<std::string> written;
    // The log file opens with an empty line and a row of 80 stars, followed by the same lines as
    // the pane.
    ASSERT_TRUE(ReadLogFile(frame->logFile().Path(), written));
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written[0], "");
    EXPECT_EQ(written[1], std::string(80, '*'));
    EXPECT_EQ(std::vector<std::string>(written.begin() + 2, written.end()), expected);
}

TEST_F(WindowRoad, ATableFillsTheGridWithSqlitesRowsAndAViewShowsItsText) {
    const std::string path = MakeShopDatabase(folder.File("shop.db"));
    ASSERT_TRUE(Open(path));
    CZentiqStatic& pane = *frame->dataPane();

    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "orders")));
    EXPECT_TRUE(pane.grid()->isVisible());
    EXPECT_FALSE(pane.textBox()->isVisible());
    const RecordModel& model = *frame->recordModel();
    ASSERT_EQ(model.columnCount(), 4);  // no empty column after the table's own
    // A primary-key column's heading carries the " < P.K >" suffix, without a space, as "id< P.K
    // >".
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "id< P.K >");
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "memo");
    EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, "SELECT * FROM orders"));
    // The caption is the table's item text with its row count in brackets, here 12 rows.
    EXPECT_EQ(frame->captionBar()->text(), " orders[12]");
    EXPECT_FALSE(frame->statusBarControl()->progress()->isVisible());

    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "customers")));
    EXPECT_EQ(model.columnCount(), 3);  // no heading of orders is left
    EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, "SELECT * FROM customers"));
    EXPECT_EQ(frame->captionBar()->text(), " customers[3]");

    // A table without rows: its headings, and the bare name in the caption.
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "empty_one")));
    // An empty table still sets its two headings.
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(frame->captionBar()->text(), " empty_one");

    // A view hides the grid, shows its SQL text read-only and empties the model.
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::View, "big_orders")));
    EXPECT_FALSE(pane.grid()->isVisible());
    EXPECT_TRUE(pane.textBox()->isVisible());
    EXPECT_EQ(pane.textBox()->toPlainText(), kShopViewSql);
    EXPECT_TRUE(pane.textBox()->isReadOnly());
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(frame->captionBar()->text(), " big_orders");

    // The root and a group load nothing: grid hidden, text box empty.
    for (QTreeWidgetItem* item : {Root(*frame), Group(*frame, ObjectKind::Index)}) {
        ASSERT_TRUE(Load(item));
        EXPECT_FALSE(pane.grid()->isVisible());
        EXPECT_TRUE(pane.textBox()->toPlainText().isEmpty());
        EXPECT_FALSE(frame->statusBarControl()->progress()->isVisible());
    }

    // The root and the group log their request and end without a load.
    const std::vector<std::string> paneLines = LogPane(*frame);
    // The window needs at least 10 lines: two for each of the four loads above, plus the two
    // request lines at the end.
    ASSERT_GE(paneLines.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(paneLines.end() - 2, paneLines.end()),
              (std::vector<std::string>{"Please wait while " + path + " folder is scanning.",
                                        "Please wait while INDEXES   folder is scanning."}));
    // The eight lines before the last two are the loads, each a "Please wait" line followed by a
    // "completed" line.
    const std::vector<std::string> loads(paneLines.end() - 10, paneLines.end() - 2);
    EXPECT_EQ(loads, (std::vector<std::string>{
                         "Please wait while  orders folder is scanning.",
                         "Scanning process completed for folder:  orders",
                         "Please wait while  customers folder is scanning.",
                         "Scanning process completed for folder:  customers",
                         "Please wait while  empty_one folder is scanning.",
                         "Scanning process completed for folder:  empty_one",
                         "Please wait while  big_orders folder is scanning.",
                         "Scanning process completed for folder:  big_orders",
                     }));
    std::vector<std::string> written;
    ASSERT_TRUE(ReadLogFile(frame->logFile().Path(), written));
    // The log file ends with the same lines as the pane, so the window writes each pane line to
    // the file too.
    EXPECT_EQ(std::vector<std::string>(written.end() - 10, written.end() - 2), loads);
}

// The grid holds a WITHOUT ROWID table's rows by where they live, on leaves and on
// interior pages, and decodes each again as it shows it.
TEST_F(WindowRoad, AWithoutRowidTableFillsTheGridInKeyOrder) {
    const std::string path = folder.File("keyed.db");
    // Holds 2000 rows. Because 7919 and 2001 share no factor, (i * 7919) % 2001 gives a distinct
    // key for each i. For example i = 1 gives "01916". The note's length, i % 200 x's, makes the
    // rows differ in size.
    pw::test::CreateDatabase(
        path,
        "CREATE TABLE k(note TEXT, key TEXT PRIMARY KEY, n INTEGER) WITHOUT ROWID;"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000)"
        " INSERT INTO k SELECT printf('%.*c', i % 200, 'x'), printf('%05d', (i * 7919) % 2001), i"
        " FROM c;",
        {512});
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "k")));
    // Rows of a WITHOUT ROWID table are shown in key order, the order of its b-tree.
    EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, "SELECT * FROM k ORDER BY key"));
    // The caption counts all 2000 rows, so no row is lost across pages.
    EXPECT_EQ(frame->captionBar()->text(), " k[2000]");
}

TEST_F(WindowRoad, OnlyALabelClickLoadsNotTheIconCheckBoxEmptySpaceOrKeys) {
    const std::string path = MakeShopDatabase(folder.File("shop.db"));
    ASSERT_TRUE(Open(path));
    ObjectTreeWidget& tree = *frame->objectTree();
    QTreeWidgetItem* orders = Child(*frame, ObjectKind::Table, "orders");
    QTreeWidgetItem* customers = Child(*frame, ObjectKind::Table, "customers");
    const size_t lines = LogPane(*frame).size();

    // A click on the icon or beside the label only moves the current item. Clicking customers
    // between passes makes the next click on orders a real change.
    for (Part part : {Part::Icon, Part::RightOfLabel}) {
        Click(tree, orders, part);
        EXPECT_EQ(tree.currentItem(), orders);
        EXPECT_FALSE(frame->WorkerRunning());
        Click(tree, customers, part);
    }
    // A right click on the label does not load, and neither does moving with the Up key.
    Click(tree, orders, Part::Label, Qt::RightButton);
    EXPECT_EQ(tree.currentItem(), orders);
    QTest::keyClick(&tree, Qt::Key_Up);
    EXPECT_NE(tree.currentItem(), orders);
    EXPECT_FALSE(frame->WorkerRunning());
    // Nothing above adds a log line or fills the grid.
    EXPECT_EQ(LogPane(*frame).size(), lines);
    EXPECT_EQ(frame->recordModel()->columnCount(), 0);

    ASSERT_TRUE(Load(orders));
    // A real load adds two lines, its request and its completion.
    EXPECT_EQ(LogPane(*frame).size(), lines + 2);
}

TEST_F(WindowRoad, ASecondOpenReplacesTheFirstFileAndLogsAfterIt) {
    const std::string first = MakeShopDatabase(folder.File("shop.db"));
    const std::string second = folder.File("other.db");
    pw::test::CreateDatabase(second, "CREATE TABLE only_one(x); INSERT INTO only_one VALUES(7);");
    ASSERT_TRUE(Open(first));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "orders")));
    // The first file's lines, counted before the second open, say where the second file's lines
    // must begin.
    const size_t firstLines = LogPane(*frame).size();
    ASSERT_TRUE(Open(second));

    ASSERT_EQ(frame->objectTree()->topLevelItemCount(), 1);
    EXPECT_EQ(Root(*frame)->text(0).toStdString(), second);
    EXPECT_EQ(ChildTexts(*frame, ObjectKind::Table), std::vector<std::string>{" only_one"});
    // The second open empties the grid left from the first file's orders.
    EXPECT_EQ(frame->recordModel()->columnCount(), 0);
    EXPECT_EQ(frame->recordModel()->rowCount(), 0);
    const std::vector<std::string> lines = LogPane(*frame);
    // Each file's lines follow the previous file's.
    EXPECT_EQ(lines[0], first + " File is selected for recovery....");
    // The pane is not cleared: the second file's first line sits right after the first file's
    // last.
    EXPECT_EQ(lines[firstLines], second + " File is selected for recovery....");

    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "only_one")));
    EXPECT_EQ(GridCells(*frame), (std::vector<std::vector<std::string>>{{"7"}}));
}

TEST_F(WindowRoad, TheProbeDialogKeepsEveryFailureInsideTheDialog) {
    const std::string small = folder.File("small.bin");
    // 511 bytes is less than SQLite's smallest page size of 512, so no header can be read from it.
    pw::test::WriteBytes(small, pw::test::Bytes(511, 'x'));
    // With acceptOpen false, the probe dialog is dismissed, so neither try starts a worker.
    shell.acceptOpen = false;
    for (const std::string& path : {folder.File("missing.db"), small}) {
        shell.boxes.clear();
        shell.fileToChoose = QString::fromStdString(path);
        frame->OnOpen();
        EXPECT_FALSE(frame->WorkerRunning());
    }
    ASSERT_EQ(shell.probes.size(), 2u);
    // A file that does not exist reaches the probe dialog with an empty path, and its message is
    // the "not supported" one.
    EXPECT_TRUE(shell.probes[0].path.isEmpty());
    EXPECT_EQ(shell.probes[1].path.toStdString(), small);
    EXPECT_TRUE(shell.probes[1].pageSize.isEmpty());
    // For the small file, the probe fills no page size, no version and no encoding, and asks for
    // the version instead.
    EXPECT_FALSE(shell.probes[1].version2 || shell.probes[1].version3 || shell.probes[1].utf8);
    EXPECT_EQ(
        shell.Texts(),
        (std::vector<std::string>{
            "Pagewright v18.0: File Format not supported, please select file again",
            "Pagewright v18.0: Version cannot be detected.Please select the version to continue"}));

    // A database behind 4096 bytes of other data, in UTF-16.
    const std::string inner = folder.File("inner.db");
    pw::test::DatabaseOptions utf16;
    utf16.encoding = "UTF-16le";
    utf16.pageSize = 1024;
    pw::test::CreateDatabase(inner, "CREATE TABLE t(x); INSERT INTO t VALUES('a');", utf16);
    // The UTF-16 database is moved behind 4096 zero bytes. The probe must still find its 1024 page
    // size and its encoding.
    pw::test::Bytes wrapped(4096, 0);
    pw::test::Bytes database = pw::test::ReadBytes(inner);
    wrapped.insert(wrapped.end(), database.begin(), database.end());
    pw::test::WriteBytes(inner, wrapped);
    shell.acceptOpen = true;
    ASSERT_TRUE(Open(inner));
    EXPECT_EQ(shell.probes.back().pageSize, "1024");
    EXPECT_TRUE(shell.probes.back().utf16 && !shell.probes.back().utf8);
    EXPECT_EQ(ChildTexts(*frame, ObjectKind::Table).size(), 1u);
}

TEST_F(WindowRoad, AFileOnTheCommandLineOpensThroughTheSameProbe) {
    const std::string path = MakeShopDatabase(folder.File("shop.db"));
    // A start-up path skips the file dialog but goes through the same probe and notice as Open.
    frame->OpenAtStart(QString::fromStdString(path));
    ASSERT_TRUE(WaitForWorker(*frame));
    EXPECT_EQ(shell.fileDialogs, 0);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{kCompleted});
    EXPECT_EQ(ChildTexts(*frame, ObjectKind::Table).size(), 3u);

    shell.boxes.clear();
    // A missing start-up path gives its own message, starts nothing and leaves the file already
    // open in place.
    frame->OpenAtStart(QString::fromStdString(folder.File("missing.db")));
    EXPECT_EQ(shell.Texts(),
              std::vector<std::string>{"Pagewright v18.0: Please select valid database file."});
    EXPECT_FALSE(frame->WorkerRunning());
    EXPECT_EQ(Root(*frame)->text(0).toStdString(), path);  // the open file stays
}

}  // namespace
}  // namespace pw::ui::test

namespace pw::ui::test {
namespace {

// Format 2 names a row by its cell's byte offset: the grid's rows, decoded again when
// in view, are the rows the engine's load delivered.
TEST_F(WindowRoad, AFormat2FileShowsItsRowsInTheGrid) {
    const std::string path = folder.File("basic.db");
    // The test opens a copy of the format-2 fixture placed in the test folder.
    pw::test::WriteBytes(path, pw::test::ReadBytes(pw::test::FixturePath("format2/basic.db")));
    ASSERT_TRUE(Open(path));
    // The probe must recognise version 2, UTF-8 and 1024-byte pages from this file.
    const ProbeShown& probe = shell.probes.back();
    EXPECT_TRUE(probe.version2 && !probe.version3);
    EXPECT_TRUE(probe.utf8);
    EXPECT_EQ(probe.pageSize, "1024");

    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "people")));
    auto console = pw::test::OpenForTest(path);
    pw::test::CollectingSink sink;
    // The reference rows come from the engine's own load of the table into a collecting sink.
    // GridTexts puts them in the grid's text form.
    console->engine()->LoadTableRows(console->engine()->LoadFor(0), sink);
    const std::vector<std::vector<std::string>> loaded = GridTexts(sink.rows);
    ASSERT_EQ(loaded.size(), 5u);
    EXPECT_EQ(GridCells(*frame), loaded);
    // The apostrophe in the second row's second cell comes through undecoded and unescaped.
    EXPECT_EQ(GridCells(*frame)[1][1], "O'Brien");
    // Trimmed, because the caption starts with a space.
    EXPECT_EQ(frame->captionBar()->text().trimmed(), "people[5]");
}

// A table of 300 columns keeps all of them: no column count is cut to one byte.
TEST_F(WindowRoad, AWideTableKeepsEveryColumn) {
    std::string columns, values;
    // Builds the columns c0 to c299, with the value i * 7 in column ci. The same row is inserted
    // twice.
    for (int i = 0; i < 300; ++i) {
        columns += (i ? ", c" : "c") + std::to_string(i);
        values += (i ? ", " : "") + std::to_string(i * 7);
    }
    const std::string path = folder.File("wide.db");
    pw::test::CreateDatabase(path, "CREATE TABLE wide(" + columns +
                                       ");"
                                       "INSERT INTO wide VALUES(" +
                                       values +
                                       ");"
                                       "INSERT INTO wide VALUES(" +
                                       values + ");");
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "wide")));
    // 300 columns is more than 255, so a count kept in one byte would show 44 here.
    EXPECT_EQ(frame->recordModel()->columnCount(), 300);
    EXPECT_EQ(frame->recordModel()->headerData(299, Qt::Horizontal, Qt::DisplayRole).toString(),
              "c299");
    EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, "SELECT * FROM wide"));
}

}  // namespace
}  // namespace pw::ui::test
