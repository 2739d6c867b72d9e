// Table names that hold the marks of the engine's descriptors ("+", "~", "#",
// "< P.K >"): the tree, the grid, the log, the export's file name and the rebuilt
// database all name each table as the file does.

#include <gtest/gtest.h>

#include <QAction>
#include <algorithm>

#include "tests/support/sqlite_db.h"
#include "tests/ui/window_harness.h"
#include "ui/command_bar.h"

namespace pw::ui::test {
namespace {

// Fixture that joins the window harness, which supplies frame, shell and folder, with gtest's Test
// so that TEST_F can use it.
struct WindowMarkedNames : WindowTest, testing::Test {};

// Matches whole log-pane lines only, so a line that merely contains the text, or a name cut short
// at a mark, does not count.
bool Logged(const CMainFrame& frame, const std::string& line) {
    const std::vector<std::string> lines = LogPane(frame);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(WindowMarkedNames, EveryLineAndFileNamesTheTableWhole) {
    const std::string path = folder.File("marks.db");
    pw::test::CreateDatabase(path,
                             "CREATE TABLE \"a+b\"(x); INSERT INTO \"a+b\" VALUES (1);"
                             "CREATE TABLE \"c~d\"(x); INSERT INTO \"c~d\" VALUES (2), (3);"
                             "CREATE TABLE \"e#5\"(x); INSERT INTO \"e#5\" VALUES (4);"
                             "CREATE TABLE \"f< P.K >\"(id INTEGER PRIMARY KEY, x);"
                             "INSERT INTO \"f< P.K >\" VALUES (9, 5);");
    ASSERT_TRUE(Open(path));
    // Each tree item shows its name after one leading space. The marks stay inside the name, so
    // "f< P.K >" is one item, not "f" with a key note.
    EXPECT_EQ(ChildTexts(*frame, ObjectKind::Table),
              (std::vector<std::string>{" a+b", " c~d", " e#5", " f< P.K >"}));
    // For each table, rows is the count the repair log must give and exported is the notice's
    // wording. For example "c~d" got the two inserts (2) and (3), so it reads "2" and "2 rows",
    // while the others read "1" and "1 row".
    const struct {
        const char* name;
        const char* rows;
        const char* exported;
    } tables[] = {{"a+b", "1", "1 row"},
                  {"c~d", "2", "2 rows"},
                  {"e#5", "1", "1 row"},
                  {"f< P.K >", "1", "1 row"}};
    for (const auto& table : tables) {
        // Tags any failure inside this pass with the table's name.
        SCOPED_TRACE(table.name);
        const std::string name = table.name;
        EXPECT_TRUE(Logged(*frame, "Table " + name + "is found"));
        ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, QString::fromStdString(name))));
        // The name is double-quoted so that SQLite takes the marks as part of the identifier. The
        // grid must equal SQLite's own read of the table.
        EXPECT_EQ(GridCells(*frame), SqliteGridTexts(path, "SELECT * FROM \"" + name + "\""));

        // The export's file is the table name plus ".csv", for example "f< P.K >.csv". The stubbed
        // save dialog returns it as the user's choice.
        const std::string csv = folder.File(name + ".csv");
        shell.saveFileToChoose = QString::fromStdString(csv);
        frame->commandBar()->exportCsv()->trigger();
        ASSERT_TRUE(WaitForWorker(*frame));
        // The name the save dialog suggested must be that same path, with the marks kept.
        EXPECT_EQ(shell.suggestedSaveFiles.back().toStdString(), csv);
        EXPECT_TRUE(Logged(*frame, "Exporting table " + name + " to " + csv));
        EXPECT_EQ(shell.Texts().back(),
                  "Pagewright v18.0: " + std::string(table.exported) + " exported to " + csv + ".");
    }

    // Checking the root is what puts all four tables into the repair. Unchecked objects are not
    // written.
    Click(*frame->objectTree(), Root(*frame), Part::CheckBox);
    frame->commandBar()->repair()->trigger();
    ASSERT_TRUE(WaitForWorker(*frame));
    // The rebuilt file is "Repaired_" plus the source's file name, in the same folder.
    const std::string output = folder.File("Repaired_marks.db");
    for (const auto& table : tables) {
        const std::string name = table.name;
        EXPECT_TRUE(Logged(*frame, "Table " + name + " contain " + table.rows + " rows")) << name;
        const std::string query = "SELECT rowid, * FROM \"" + name + "\"";
        // The rowid is compared too. For "f< P.K >" the INTEGER PRIMARY KEY is the rowid, so the
        // row must come back as 9, not as a renumbered 1.
        EXPECT_EQ(pw::test::QueryRows(output, query), pw::test::QueryRows(path, query)) << name;
    }
}

}  // namespace
}  // namespace pw::ui::test
