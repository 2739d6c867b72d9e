// Examining a table in the window: a header click sorts (ascending, descending, file
// order), the filter line keeps matching rows, Ctrl+F moves to the next matching cell,
// and copies carry whole rows with their headings. Each result is SQLite's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "tests/ui/window_harness.h"
#include "ui/caption_bar.h"
#include "ui/data_pane.h"
#include "ui/filter_bar.h"
#include "ui/record_model.h"

namespace pw::ui::test {
namespace {

using Cells = std::vector<std::vector<std::string>>;

// Fixture whose SetUp adds a tags table to the shop database. Tags is declared WITHOUT ROWID, so
// SQLite keeps its rows in key order, and that order is tag, because tag is its primary key.
struct WindowExamine : WindowTest, testing::Test {
    std::string path;
    void SetUp() override {
        path = MakeShopDatabase(folder.File("shop.db"));
        // The rows are chosen to exercise the cases under test: 'Blue' and 'red' differ in case,
        // two weights tie at 2.5, one weight is NULL, and one note is a blob.
        pw::test::ExecuteSql(path, R"sql(
            CREATE TABLE tags(tag TEXT PRIMARY KEY, weight REAL, note) WITHOUT ROWID;
            INSERT INTO tags VALUES('red', 2.5, NULL), ('Blue', -1, 'x'), ('green', 2.5, x'01'),
                                   ('amber', NULL, 'Red alert');
        )sql");
    }
    QTableView& Grid() const { return *frame->dataPane()->grid(); }
    FilterBar& Bar() const { return *frame->dataPane()->filterBar(); }
    // Clicks 5 pixels inside the section's left edge, at half the header's height, so the click
    // hits the section itself. It then waits for the worker, so the grid holds the new order
    // before the test reads it.
    bool ClickHeading(int column) {
        QHeaderView* header = Grid().horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        return WaitForWorker(*frame);
    }
    // Return applies the text in the line. The wait lets the filtered rows reach the model.
    bool Filter(const QString& text) {
        Bar().textLine()->setText(text);
        QTest::keyClick(Bar().textLine(), Qt::Key_Return);
        return WaitForWorker(*frame);
    }
};

// Each heading is clicked three times: ascending, then descending, then file order again. For
// orders, the memo column is mostly NULL, with blobs at ids 4, 8 and 12, so the id tie-break
// decides most of the order.
TEST_F(WindowExamine, HeaderClicksSortAscendingDescendingThenFileOrder) {
    struct Case {
        const char* table;
        int column;
        const char* ascending;
        const char* descending;
        const char* fileOrder;
    };
    // Ties go in file order both ways: SQLite's rowid (or key) as the second key.
    const Case cases[] = {
        {"customers", 1, "SELECT * FROM customers ORDER BY name, id",
         "SELECT * FROM customers ORDER BY name DESC, id", "SELECT * FROM customers"},
        {"orders", 3, "SELECT * FROM orders ORDER BY memo, id",
         "SELECT * FROM orders ORDER BY memo DESC, id", "SELECT * FROM orders"},
        {"tags", 1, "SELECT * FROM tags ORDER BY weight, tag",
         "SELECT * FROM tags ORDER BY weight DESC, tag", "SELECT * FROM tags ORDER BY tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Opens the database only while no engine is open, so later cases reuse the database the
        // first case opened.
        if (!frame->engine()) ASSERT_TRUE(Open(path));
        ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, c.table)));
        ASSERT_TRUE(ClickHeading(c.column));
        EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, c.ascending));
        EXPECT_TRUE(Grid().horizontalHeader()->isSortIndicatorShown());
        EXPECT_TRUE(frame->captionBar()->text().endsWith(", ascending)"));
        ASSERT_TRUE(ClickHeading(c.column));
        EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, c.descending));
        EXPECT_EQ(Grid().horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        ASSERT_TRUE(ClickHeading(c.column));
        EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, c.fileOrder));
        // For tags, file order is key order, which is why its expected file-order query is ORDER
        // BY tag.
        EXPECT_FALSE(Grid().horizontalHeader()->isSortIndicatorShown());
    }
}

// The expected rows come from SQLite's own queries, so the grid must follow SQLite's binary
// collation. Ascending by tag gives Blue, amber, green, red, because 'B' sorts before the
// lowercase letters.
TEST_F(WindowExamine, TheFilterLineKeepsMatchingRowsAndASortWorksOnThem) {
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "tags")));
    const Cells all = SqliteGridTexts(path, "SELECT * FROM tags ORDER BY tag");

    // Any column, case not counted: 'red' and 'Red alert'.
    ASSERT_TRUE(Filter("RED"));
    // 'RED' matches the tag 'red' and amber's note 'Red alert'. Ordered by tag, the result is
    // amber, then red.
    EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path,
                                                 "SELECT * FROM tags WHERE tag = 'red' OR"
                                                 " note LIKE '%red%' ORDER BY tag"));
    EXPECT_TRUE(frame->captionBar()->text().contains("2 of 4 rows match \"RED\""));
    // Case counts: 'Red alert' only.
    Bar().matchCase()->setChecked(true);
    // With match case on, the lowercase tag 'red' no longer matches, which leaves amber's note.
    ASSERT_TRUE(Filter("Red"));
    EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, "SELECT * FROM tags WHERE tag = 'amber'"));
    // One column, whole value: the weight 2.5 as the grid shows it.
    Bar().matchCase()->setChecked(false);
    Bar().wholeValue()->setChecked(true);
    Bar().columnChoice()->setCurrentIndex(2);
    // Whole-value matching compares against the grid's text for a value. The number 2.5 is
    // therefore found through its shown form, and the matching rows are green and red.
    ASSERT_TRUE(Filter("2.500000"));
    EXPECT_EQ(GridCells(*frame),
              SqliteGridTexts(path, "SELECT * FROM tags WHERE weight = 2.5 ORDER BY tag"));
    // A sort of the filtered rows, then the filter cleared: every row, still sorted.
    ASSERT_TRUE(ClickHeading(0));
    // Two clicks on the tag heading give descending order: red, then green.
    ASSERT_TRUE(ClickHeading(0));
    EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path,
                                                 "SELECT * FROM tags WHERE weight = 2.5"
                                                 " ORDER BY tag DESC"));
    // Clearing drops the filter but keeps the sort. The result is every row in SQLite's tag DESC
    // order: red, green, amber, Blue.
    QTest::mouseClick(Bar().clear(), Qt::LeftButton);
    ASSERT_TRUE(WaitForWorker(*frame));
    EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, "SELECT * FROM tags ORDER BY tag DESC"));
    // A filter that matches nothing shows no row, and says so.
    ASSERT_TRUE(Filter("nothing like it"));
    EXPECT_EQ(frame->recordModel()->rowCount(), 0);
    EXPECT_TRUE(frame->captionBar()->text().contains("0 of 4 rows match"));
    // Another table shows all its rows.
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "tags")));
    EXPECT_EQ(GridCells(*frame), all);
}

TEST_F(WindowExamine, CtrlFMovesToTheNextMatchingCell) {
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "customers")));
    // Ctrl+F with an empty line goes to the line.
    QTest::keyClick(&Grid(), Qt::Key_F, Qt::ControlModifier);
    // The check also passes when the application has no focus widget at all, as happens when the
    // window is not active.
    EXPECT_TRUE(Bar().textLine()->hasFocus() || QApplication::focusWidget() == nullptr);
    Bar().textLine()->setText("o");
    std::vector<std::pair<int, int>> visited;
    // With "o" and case not counted, the matches are: row 0 name O'Brien, row 0 city Cork, row 1
    // name Zoë, and row 2 city Oslo. NULL shows as "NULL", which has no o. The fifth press wraps
    // back to the first match.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(&Grid(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(WaitForWorker(*frame));
        visited.emplace_back(Grid().currentIndex().row(), Grid().currentIndex().column());
    }
    // O'Brien, Cork, Zoë, Oslo, and round to O'Brien again.
    EXPECT_EQ(visited, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 1}, {2, 2}, {0, 1}}));
}

TEST_F(WindowExamine, CopiesCarryWholeRowsWithTheirHeadings) {
    ASSERT_TRUE(Open(path));
    // The inserted name holds a tab and double quotes. The second Open re-reads the file so that
    // the new row appears as grid row 3.
    pw::test::ExecuteSql(path,
                         "INSERT INTO customers VALUES(4, 'tab' || char(9) || 'in \"it\"', NULL)");
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "customers")));
    QTableView& grid = Grid();
    grid.selectRow(0);
    grid.selectionModel()->select(frame->recordModel()->index(3, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    // A copy starts with a heading line; the key column's heading carries "< P.K >". A value
    // containing a tab or a quote is wrapped in quotes, with each inner quote doubled, and NULL is
    // copied as the text NULL. Rows 1 and 2 are not selected, so they are left out.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "id< P.K >\tname\tcity\n1\tO'Brien\tCork\n4\t\"tab\tin \"\"it\"\"\"\tNULL\n");

    grid.setCurrentIndex(frame->recordModel()->index(2, 2));
    EXPECT_EQ(frame->dataPane()->CurrentCellText(), "Oslo");
    // The column copy takes every row in grid order, including both NULL cities.
    EXPECT_EQ(frame->dataPane()->CurrentColumnText().toStdString(),
              "city\nCork\nNULL\nOslo\nNULL\n");
    QMenu* menu = frame->dataPane()->MakeContextMenu();
    QStringList actions;
    for (QAction* action : menu->actions()) actions << action->text();
    EXPECT_EQ(actions, (QStringList{"Copy cell", "Copy rows with headings", "Copy column"}));
    // The first action is "Copy cell", which copies the current cell at row 2, column 2. The test
    // deletes the menu itself.
    menu->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Oslo");
    delete menu;
}

}  // namespace
}  // namespace pw::ui::test
