// A column's numbers shown as date-times: the grid, the filter and the copies read the
// date-time, while the values, the CSV export and the rebuilt database stay as stored.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTableView>
#include <fstream>
#include <sstream>

#include "tests/ui/window_harness.h"
#include "ui/command_bar.h"
#include "ui/data_pane.h"
#include "ui/record_model.h"

namespace pw::ui::test {
namespace {

struct WindowShowAs : WindowTest, testing::Test {
    std::string path;
    void SetUp() override {
        path = folder.File("events.db");
        pw::test::CreateDatabase(path, R"sql(
            CREATE TABLE events(id INTEGER PRIMARY KEY, at, note TEXT);
            INSERT INTO events VALUES (1, 1709296496, 'int'), (2, 1709296496.5, 'real'),
                (3, NULL, 'null'), (4, 'soon', 'text'), (5, 99999999999999, 'year 3 million'),
                (6, x'01', 'blob'), (7, -1, 'before 1970');
        )sql");
    }
    RecordModel& Model() const { return *frame->recordModel(); }
    // Chooses scale in the heading menu of column; false when the menu lacks it.
    bool ShowAs(int column, const QString& scale) {
        std::unique_ptr<QMenu> menu(frame->dataPane()->MakeHeadingMenu(column));
        for (QAction* item : menu->actions()) {
            if (!item->menu() || item->text() != "Show as") continue;
            for (QAction* choice : item->menu()->actions())
                if (choice->text() == scale) {
                    choice->trigger();
                    return true;
                }
        }
        return false;
    }
    QString CheckedScale(int column) const {
        std::unique_ptr<QMenu> menu(frame->dataPane()->MakeHeadingMenu(column));
        for (QAction* choice : menu->actions().at(0)->menu()->actions())
            if (choice->isChecked()) return choice->text();
        return {};
    }
    std::vector<std::string> Column(int column) const {
        std::vector<std::string> texts;
        for (uint64_t row = 0; row < Model().ShownRows(); ++row)
            texts.push_back(Model().CellText(row, column).toStdString());
        return texts;
    }
    std::string ExportCsv(const std::string& name) {
        const std::string csv = folder.File(name);
        shell.saveFileToChoose = QString::fromStdString(csv);
        frame->commandBar()->exportCsv()->trigger();
        EXPECT_TRUE(WaitForWorker(*frame));
        std::ifstream in(csv, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(WindowShowAs, NumbersReadAsDateTimesOnlyInTheWindow) {
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "events")));
    const auto stored = GridCells(*frame);
    EXPECT_EQ(stored, SqliteGridTexts(path, "SELECT * FROM events"));
    const std::string storedCsv = ExportCsv("stored.csv");
    EXPECT_EQ(CheckedScale(1), "As stored");

    ASSERT_TRUE(ShowAs(1, "Unix seconds"));
    EXPECT_EQ(CheckedScale(1), "Unix seconds");
    EXPECT_EQ(CheckedScale(2), "As stored");
    // What is no moment of years 1 to 9999 reads as before.
    EXPECT_EQ(Column(1), (std::vector<std::string>{
                             "2024-03-01T12:34:56Z", "2024-03-01T12:34:56.500Z", "NULL", "soon",
                             "99999999999999", "< Blob 1 byte >", "1969-12-31T23:59:59Z"}));
    // The other columns are untouched.
    for (int column : {0, 2}) {
        std::vector<std::string> before;
        for (const auto& row : stored) before.push_back(row[static_cast<size_t>(column)]);
        EXPECT_EQ(Column(column), before);
    }
    // The cell's width grows for the date-time.
    QTableView& grid = *frame->dataPane()->grid();
    EXPECT_GE(grid.columnWidth(1),
              grid.fontMetrics().horizontalAdvance("2024-03-01T12:34:56.500Z"));

    // The filter and the copy read what is shown.
    frame->OnFilter({"T12:34:56.5"});
    ASSERT_TRUE(WaitForWorker(*frame));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"real"}));
    grid.setCurrentIndex(Model().index(0, 1));
    EXPECT_EQ(frame->dataPane()->CurrentCellText(), "2024-03-01T12:34:56.500Z");
    frame->OnClearFilter();
    ASSERT_TRUE(WaitForWorker(*frame));

    // The export and the rebuilt database hold the stored values.
    EXPECT_EQ(ExportCsv("shown.csv"), storedCsv);
    const std::string output = folder.File("Repaired_events.db");
    Click(*frame->objectTree(), Root(*frame), Part::CheckBox);
    frame->commandBar()->repair()->trigger();
    ASSERT_TRUE(WaitForWorker(*frame));
    EXPECT_EQ(pw::test::QueryRows(output, "SELECT rowid, * FROM events"),
              pw::test::QueryRows(path, "SELECT rowid, * FROM events"));

    // Another clock, then back to the stored values.
    ASSERT_TRUE(ShowAs(1, "Julian day"));
    EXPECT_EQ(Column(1)[6], "-1");
    ASSERT_TRUE(ShowAs(1, "As stored"));
    EXPECT_EQ(GridCells(*frame), stored);
}

TEST_F(WindowShowAs, AnotherTableStartsAsStored) {
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "events")));
    ASSERT_TRUE(ShowAs(1, "Apple Cocoa seconds (since 2001)"));
    EXPECT_EQ(Column(1)[0], "2055-03-02T12:34:56Z");
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "events")));
    EXPECT_EQ(CheckedScale(1), "As stored");
    EXPECT_EQ(Column(1)[0], "1709296496");
}

}  // namespace
}  // namespace pw::ui::test
