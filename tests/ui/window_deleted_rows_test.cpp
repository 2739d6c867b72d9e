// The Show deleted rows command: when it may run, and the grid it leaves behind.

#include <gtest/gtest.h>

#include <QAction>
#include <algorithm>
#include <fstream>

#include "tests/ui/window_harness.h"
#include "ui/command_bar.h"
#include "ui/record_model.h"

namespace pw::ui::test {
namespace {

struct WindowDeletedRows : WindowTest, testing::Test {};

TEST_F(WindowDeletedRows, TheGridShowsTheTablesDeletedRowsAfterAColumnSayingWhere) {
    const std::string path = MakeShopDatabase(folder.File("shop.db"));
    // Their rowids lie under the freeblock headers SQLite writes: the key column is NULL.
    std::vector<std::vector<std::string>> expected = SqliteGridTexts(
        path, "SELECT NULL, customer, total, memo FROM orders WHERE id IN (3, 7, 11)");
    pw::test::ExecuteSql(path,
                         "PRAGMA secure_delete=0; DELETE FROM orders WHERE id IN (3, 7, 11);");

    QAction* show = frame->commandBar()->deletedRows();
    EXPECT_FALSE(show->isEnabled());
    ASSERT_TRUE(Open(path));
    EXPECT_FALSE(show->isEnabled());
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::View, "big_orders")));
    EXPECT_FALSE(show->isEnabled());
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "orders")));
    ASSERT_TRUE(show->isEnabled());

    show->trigger();
    // It runs on the table-load thread, which keeps every command but Stop off meanwhile.
    EXPECT_TRUE(frame->WorkerRunning());
    EXPECT_FALSE(show->isEnabled());
    EXPECT_FALSE(frame->commandBar()->exportCsv()->isEnabled());
    ASSERT_TRUE(WaitForWorker(*frame));
    EXPECT_TRUE(show->isEnabled());

    const RecordModel& model = *frame->recordModel();
    std::vector<std::string> headings;
    for (int column = 0; column < model.GridColumns(); ++column)
        headings.push_back(
            model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    EXPECT_EQ(headings,
              (std::vector<std::string>{"deleted", "id< P.K >", "customer", "total", "memo"}));
    std::vector<std::vector<std::string>> cells = GridCells(*frame);
    for (std::vector<std::string>& row : cells) {
        EXPECT_TRUE(row[0].starts_with("page ") && row[0].find(" freeblock, ") != std::string::npos)
            << row[0];
        row.erase(row.begin());
    }
    std::sort(cells.begin(), cells.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(frame->statusText().toStdString(), " orders (deleted rows)[3]");

    // Export CSV writes what the grid shows.
    const std::string csv = folder.File("orders_deleted.csv");
    shell.saveFileToChoose = QString::fromStdString(csv);
    frame->commandBar()->exportCsv()->trigger();
    ASSERT_TRUE(WaitForWorker(*frame));
    EXPECT_EQ(shell.suggestedSaveFiles.back().toStdString(), csv);
    std::ifstream written(csv);
    std::string header;
    std::getline(written, header);
    EXPECT_EQ(header, "deleted,id,customer,total,memo\r");
    EXPECT_EQ(shell.Texts().back(), "Pagewright v18.0: 3 rows exported to " + csv + ".");

    // A click on the table shows its live rows again.
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "orders")));
    EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, "SELECT * FROM orders"));
    EXPECT_EQ(frame->statusText().toStdString(), " orders[9]");
}

}  // namespace
}  // namespace pw::ui::test
