// The rebuilt database makes full-text and r-tree tables through their modules, as
// SQLite would rebuild them: the statement, then the rows inserted through it.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_table_fixtures.h"

namespace pw::test {
namespace {

bool Logged(const OpenedForTest& file, const std::string& text) {
    return std::any_of(file.host.log.begin(), file.host.log.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

class VirtualTablesRebuilt : public ::testing::Test {
  protected:
    void Rebuild(const std::string& script) {
        CreateDatabase(source_, script);
        file_ = OpenForTest(source_);
        ASSERT_TRUE(file_ && file_->scanned);
        ASSERT_TRUE(Repair(*file_, output_));
    }

    TempDir dir_;
    const std::string source_ = dir_.File("source.db");
    const std::string output_ = dir_.File("rebuilt.db");
    std::unique_ptr<OpenedForTest> file_;
};

TEST_F(VirtualTablesRebuilt, HoldTheSameRowsAndAnswerTheSameSearches) {
    Rebuild(kVirtualTables);
    // An r-tree rebuilt row by row is shaped anew: its full scans list rows in another order.
    for (const char* query :
         {"select rowid, * from notes3 order by rowid",
          "select rowid, * from notes4 order by rowid",
          "select rowid, * from notes5 order by rowid",
          "select rowid, * from outer4 order by rowid",
          "select rowid, * from outer5 order by rowid", "select rowid, * from boxes order by rowid",
          "select rowid, * from cubes order by rowid", "select rowid, * from grid order by rowid",
          "select rowid, * from many order by rowid",
          "select rowid from notes3 where notes3 match 'hello'",
          "select rowid from notes4 where notes4 match 'al*'",
          "select rowid from notes4 where notes4 match 'al*' and lang = 3",
          "select rowid, lang from notes4 order by rowid",
          "select rowid from notes5 where notes5 match 'run'",
          "select rowid from outer4 where outer4 match 'd'",
          "select rowid from outer5 where outer5 match 'e'",
          "select id from many where a > 100 and b < 150 order by id",
          "select id from boxes where maxX >= 0.15 and minY <= 0 order by id"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(QueryRows(output_, query), QueryRows(source_, query));
    }
    // Its values were never stored: its index is all there is of them, so the module's
    // tables are kept as they are, beside a plain table of its rowids.
    EXPECT_EQ(QueryRows(output_, "select rowid, * from blind5"),
              QueryRows(source_, "select rowid, * from blind5"));
    for (const char* query : {"select * from blind5_data", "select * from blind5_idx"})
        EXPECT_EQ(QueryRows(output_, query), QueryRows(source_, query));
}

// The modules made their own tables: the file's are not written over them, and the
// log says why each is left out.
TEST_F(VirtualTablesRebuilt, LeaveOutTheTablesTheirModulesMake) {
    Rebuild(kVirtualTables);
    const std::string names = "select name from sqlite_master where type = 'table' order by name";
    EXPECT_EQ(QueryColumn(output_, names), QueryColumn(source_, names));
    for (const char* shadow : {"notes3_content", "notes5_docsize", "boxes_rowid", "many_node"}) {
        SCOPED_TRACE(shadow);
        EXPECT_TRUE(Logged(*file_, std::string("Table ") + shadow + " is left out"));
    }
    EXPECT_EQ(QueryColumn(output_, "pragma integrity_check"), std::vector<std::string>{"ok"});
}

// A statement the library refuses (here, a tokenizer it does not have) leaves a plain
// table of the virtual table's columns with its rows, beside the module's tables as the
// file holds them.
TEST_F(VirtualTablesRebuilt, AModuleThatRefusesLeavesAPlainTable) {
    Rebuild(R"sql(
        CREATE VIRTUAL TABLE docs USING fts5(a, b);
        INSERT INTO docs(rowid, a, b) VALUES (2, 'x y', 3), (5, NULL, 'z');
        PRAGMA writable_schema = ON;
        UPDATE sqlite_master SET sql = 'CREATE VIRTUAL TABLE docs USING fts5(a, b, tokenize=nosuch)'
            WHERE name = 'docs';
    )sql");
    EXPECT_EQ(
        QueryColumn(output_, "select type || ' ' || sql from sqlite_master where name = 'docs'"),
        std::vector<std::string>{"table CREATE TABLE \"docs\" (\"a\", \"b\")"});
    EXPECT_EQ(QueryRows(output_, "select rowid, * from docs"),
              QueryRows(source_, "select id, c0, c1 from docs_content"));
    EXPECT_EQ(QueryRows(output_, "select * from docs_data"),
              QueryRows(source_, "select * from docs_data"));
}

}  // namespace
}  // namespace pw::test
