// Values as the window shows them: NULL unlike the text 'NULL', a blob's size, numbers
// on the right, and columns wide enough for what the first rows hold. What the grid
// shows of each value is still SQLite's value.

#include <gtest/gtest.h>

#include <QFont>
#include <QHeaderView>
#include <QTableView>

#include "tests/ui/window_harness.h"
#include "ui/column_widths.h"
#include "ui/data_pane.h"
#include "ui/record_model.h"

namespace pw::ui::test {
namespace {

struct WindowValues : WindowTest, testing::Test {};

TEST_F(WindowValues, EachKindOfValueReadsAsItIsAndColumnsFitTheirValues) {
    const std::string path = folder.File("values.db");
    pw::test::CreateDatabase(path, R"sql(
        CREATE TABLE v(i INTEGER, r REAL, t TEXT, b BLOB);
        INSERT INTO v VALUES(-9223372036854775808, 123456789.123, 'NULL', x'');
        INSERT INTO v VALUES(NULL, NULL, NULL, x'00');
        INSERT INTO v VALUES(7, 0.5, 'two' || char(10) || 'lines', x'0102030405');
        INSERT INTO v VALUES('twelve', 3, x'41', NULL);
    )sql");
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "v")));
    const RecordModel& model = *frame->recordModel();
    EXPECT_EQ(model.columnCount(), 4);  // no empty column after the table's own
    EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, "SELECT * FROM v"));

    struct Case {
        int row, column;
        const char* text;
        bool null, right;
    };
    const Case cases[] = {
        {0, 0, "-9223372036854775808", false, true},
        {0, 1, "123456789.123000", false, true},
        {0, 2, "NULL", false, false},  // a text that reads NULL is a text
        {0, 3, "< Blob 0 bytes >", false, false},
        {1, 0, "NULL", true, false},
        {1, 2, "NULL", true, false},
        {1, 3, "< Blob 1 byte >", false, false},
        {2, 3, "< Blob 5 bytes >", false, false},
        {3, 0, "twelve", false, false},  // a text in an INTEGER column stays a text
        {3, 1, "3.000000", false, true},
        {3, 2, "< Blob 1 byte >", false, false},
        {3, 3, "NULL", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const QModelIndex index = model.index(c.row, c.column);
        EXPECT_EQ(model.data(index, Qt::DisplayRole).toString().toStdString(), c.text);
        const QVariant font = model.data(index, Qt::FontRole);
        EXPECT_EQ(font.isValid() && font.value<QFont>().italic(), c.null);
        EXPECT_EQ(model.data(index, Qt::ForegroundRole).isValid(), c.null);
        const auto alignment = model.data(index, Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_EQ((alignment & Qt::AlignRight) != 0, c.right);
    }

    // Each column is at least as wide as its widest value, so nothing is cut off.
    QTableView& grid = *frame->dataPane()->grid();
    for (int column = 0; column < model.columnCount(); ++column) {
        int widest = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            widest = std::max(widest, grid.fontMetrics().horizontalAdvance(
                                          model.CellText(row, column).split('\n').front()));
        EXPECT_GE(grid.columnWidth(column), widest) << "column " << column;
    }
    EXPECT_LE(grid.columnWidth(0), kMaxColumnWidth);
}

TEST_F(WindowValues, OneLongValueDoesNotPushTheOtherColumnsOutOfSight) {
    const std::string path = folder.File("long.db");
    pw::test::CreateDatabase(path,
                             "CREATE TABLE l(note TEXT, n INTEGER);"
                             "INSERT INTO l VALUES(printf('%.5000c', 'x'), 1);");
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "l")));
    const QTableView& grid = *frame->dataPane()->grid();
    EXPECT_EQ(grid.columnWidth(0), kMaxColumnWidth);
    // The last column ends at the grid's edge: no filler column, no needless scroll bar.
    EXPECT_TRUE(grid.horizontalHeader()->stretchLastSection());
}

}  // namespace
}  // namespace pw::ui::test
