/*
 * These tests cover CheckRebuiltDatabase, which compares a RepairReport's list of written tables
 * with what an SQLite file holds. It returns an empty string when they agree, or a message that
 * begins "the rebuilt database is not sound: ". Check opens the file, attaches a BuildAuthorizer
 * to the connection and passes a report in which only the tables are filled. The first test
 * changes only the report against one fixed file. The second damages an index page so that
 * SQLite's own integrity check fails.
 */
#include "writer/output_check.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// created defaults to true. With false, the table counts as left out of the build, and the check
// does not look for it in the file.
RepairReport::Table Written(const std::string& name, uint64_t rows, bool created = true) {
    RepairReport::Table table;
    table.name = name;
    table.rowsWritten = rows;
    table.created = created;
    return table;
}

std::string Check(const std::string& path, const std::vector<RepairReport::Table>& tables) {
    SqliteConnection output;
    // An open failure is returned as text, so a case comparing faults shows it instead of
    // crashing.
    if (!output.Open(path)) return "cannot open: " + output.error();
    BuildAuthorizer authorizer(output.handle());
    RepairReport report;
    report.tables = tables;
    return CheckRebuiltDatabase(output, authorizer, report);
}

TEST(OutputCheck, TheReportMustMatchWhatTheFileHolds) {
    TempDir dir;
    const std::string path = dir.File("out.db");
    CreateDatabase(path,
                   "CREATE TABLE a(x); INSERT INTO a VALUES (1), (2), (3);"
                   "CREATE TABLE \"B b\"(y); CREATE TABLE c(id INTEGER PRIMARY KEY AUTOINCREMENT);"
                   "INSERT INTO c VALUES (7); CREATE INDEX ai ON a(x);");
    const std::string unsound = "the rebuilt database is not sound: ";
    const struct {
        const char* what;
        std::vector<RepairReport::Table> tables;
        std::string fault;
    } cases[] = {
        {"every table as written", {Written("a", 3), Written("B b", 0), Written("c", 1)}, ""},
        // SQLite writes its own counters as AUTOINCREMENT rows go in.
        {"the counters of AUTOINCREMENT",
         {Written("a", 3), Written("B b", 0), Written("c", 1), Written("sqlite_sequence", 0)},
         ""},
        {"a table listed twice, named in another case",
         {Written("a", 1), Written("b B", 0), Written("A", 2), Written("c", 1)},
         ""},
        {"a table left out of the build",
         {Written("a", 3), Written("B b", 0), Written("c", 1), Written("gone", 0, false)},
         ""},
        {"more rows claimed than held",
         {Written("a", 4), Written("B b", 0), Written("c", 1)},
         unsound + "table a holds 3 rows, not the 4 written"},
        {"fewer rows claimed than held",
         {Written("a", 3), Written("B b", 0), Written("c", 0)},
         unsound + "table c holds 1 rows, not the 0 written"},
        {"a table claimed that is not there",
         {Written("a", 3), Written("B b", 0), Written("c", 1), Written("gone", 0)},
         unsound + "table gone is missing from it"},
        {"a table nobody wrote",
         {Written("a", 3), Written("c", 1)},
         unsound + "it holds a table B b that the build did not write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Check(path, c.tables), c.fault);
    }
}

TEST(OutputCheck, AFileSQLiteFindsDamagedFails) {
    TempDir dir;
    const std::string path = dir.File("out.db");
    // 512 is the page size, which the offset arithmetic below relies on.
    CreateDatabase(path,
                   "CREATE TABLE a(x); CREATE INDEX ai ON a(x);"
                   "INSERT INTO a VALUES ('key-one'), ('key-two');",
                   {512});
    // The index's copy of a value no longer matches the table's.
    const int indexPage =
        std::stoi(QueryColumn(path, "SELECT rootpage FROM sqlite_master WHERE name='ai'")[0]);
    Bytes bytes = ReadBytes(path);
    const std::string image(bytes.begin(), bytes.end());
    // Page n starts at (n - 1) * 512, so the search begins at the index's root page and finds the
    // index's copy of the key, not the table's.
    const size_t at = image.find("key-two", static_cast<size_t>(indexPage - 1) * 512);
    ASSERT_NE(at, std::string::npos);
    // at + 4 is the byte after "key-", so the index entry now reads key-Two while the table row
    // still holds key-two.
    bytes[at + 4] = 'T';
    WriteBytes(path, bytes);

    const std::string fault = Check(path, {Written("a", 2)});
    // Only the start of the message is fixed, since the rest is SQLite's own report. rfind at
    // position 0 returning 0 means the text begins with that prefix.
    EXPECT_EQ(fault.rfind("the rebuilt database is not sound: SQLite's integrity check of it "
                          "failed: ",
                          0),
              0u)
        << fault;
}

}  // namespace
}  // namespace pw::test
