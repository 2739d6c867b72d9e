// Schemas made to stall or crash a reader: statements nested as deep as their length
// allows, tens of thousands of tables (whose schema tree has lost its root, or which
// all name one root page), and one table of a hundred thousand key columns. Each must
// open, list its objects, load and rebuild within a generous guard, and still read
// what it holds.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/hang_guard.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

constexpr auto kGuard = std::chrono::seconds(120);

// A database whose schema holds, besides one ordinary table, the records that select
// (type, name, tbl_name, rootpage, sql) gives: SQLite would refuse to create most of
// them, so they are written into the schema table directly.
void CreateWithSchemaRecords(const std::string& path, const std::string& select) {
    CreateDatabase(path,
                   "CREATE TABLE seed(a INTEGER, b TEXT);"
                   "INSERT INTO seed VALUES (1, 'one'), (2, 'two');");
    ExecuteSql(path, "PRAGMA writable_schema=ON; INSERT INTO sqlite_master " + select + ";");
}

// Rows t0 .. t<count - 1> of CREATE TABLE tN(a INTEGER, b TEXT), on root pages
// 2 + N % roots (page 2 is the seed table's).
std::string ManyTables(int count, int roots) {
    return "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " +
           std::to_string(count - 1) + ") SELECT 'table', 't' || i, 't' || i, 2 + i % " +
           std::to_string(roots) + ", 'CREATE TABLE t' || i || '(a INTEGER, b TEXT)' FROM c";
}

// CREATE TABLE w(c0 INTEGER, ..., c<count - 1> INTEGER, PRIMARY KEY(c0, ...)) + tail.
std::string WideKeyTable(int count, const std::string& tail) {
    return "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " +
           std::to_string(count - 1) +
           "), cols AS (SELECT group_concat('c' || i || ' INTEGER', ', ') AS list,"
           " group_concat('c' || i, ', ') AS keys FROM c)"
           " SELECT 'table', 'w', 'w', 2, 'CREATE TABLE w(' || list || ', PRIMARY KEY(' ||"
           " keys || '))" +
           tail + "' FROM cols";
}

// Each command's work on an opened file: the tree (made by the open), the rows of one
// table, and the rebuilt database.
void LoadAndRebuild(OpenedForTest& file, const std::string& table, const std::string& out) {
    LoadTable(file, table);
    file.host.questionAnswer = MessageAnswer::Yes;
    Repair(file, out);
}

TEST(HostileSchema, DefaultsNestedAHundredThousandDeepBalancedOrNot) {
    TempDir dir;
    const std::string nested = "printf('%.*c', 100000, '(')";
    const std::string closing = "printf('%.*c', 100000, ')')";
    struct Case {
        const char* name;
        std::string sql;
        bool complete;
    };
    const Case cases[] = {
        {"balanced",
         "'CREATE TABLE t(a INTEGER DEFAULT ' || " + nested + " || '7' || " + closing +
             " || ', b)'",
         true},
        {"unclosed", "'CREATE TABLE t(a INTEGER DEFAULT ' || " + nested + " || '7, b)'", false},
        {"closed only", "'CREATE TABLE t(a INTEGER DEFAULT 7' || " + closing + " || ', b)'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("nested.db");
        CreateWithSchemaRecords(path, "SELECT 'table', 't', 't', 2, " + c.sql);
        HangGuard guard(std::string("nested parentheses, ") + c.name, kGuard);
        auto file = OpenForTest(path);
        ASSERT_TRUE(file->scanned);
        const size_t t = TableIndex(*file->engine(), "t");
        ASSERT_LT(t, file->engine()->schema().tables().size());
        const TableInfo& table = file->engine()->schema().tables()[t];
        if (c.complete) {
            // However deep, parentheses around a literal leave the literal.
            ASSERT_FALSE(table.columns.empty());
            ASSERT_TRUE(table.columns[0].defaultValue.has_value());
            EXPECT_EQ(table.columns[0].defaultValue->kind, ValueKind::Integer);
            EXPECT_EQ(table.columns[0].defaultValue->integer, 7);
        } else if (!table.columns.empty()) {
            EXPECT_FALSE(table.columns[0].defaultValue.has_value());
        }
        LoadAndRebuild(*file, "t", dir.File("rebuilt.db"));
        // The ordinary table beside it is read in full.
        EXPECT_EQ(LoadTable(*file, "seed").rows.size(), 2u);
    }
}

TEST(HostileSchema, FiftyThousandTablesWithoutASchemaRootOrOnOneRoot) {
    TempDir dir;
    const int count = 50000;
    struct Case {
        const char* name;
        int roots;
        bool zeroPageOne;  // all but the file header: every schema leaf is cut off
    };
    for (const Case& c : {Case{"sharing one root", 1, false}, Case{"page 1 zeroed", 7, true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("many.db");
        CreateWithSchemaRecords(path, ManyTables(count, c.roots));
        if (c.zeroPageOne) {
            Bytes bytes = ReadBytes(path);
            std::fill(bytes.begin() + 100, bytes.begin() + 4096, 0);
            WriteBytes(path, bytes);
        }
        HangGuard guard(std::string("fifty thousand tables, ") + c.name, kGuard);
        auto file = OpenForTest(path);
        ASSERT_TRUE(file->scanned);
        const sqlite_base& engine = *file->engine();
        for (const char* name : {"t0", "t1", "t25000", "t49999"})
            EXPECT_LT(TableIndex(engine, name), engine.schema().tables().size()) << name;
        EXPECT_GE(file->ItemTexts(ObjectKind::Table).size(), static_cast<size_t>(count));
        // 49994 % 7 == 0: this one names the seed table's root page.
        EXPECT_EQ(LoadTable(*file, "t49994").rows.size(), 2u);
    }
}

TEST(HostileSchema, AHundredThousandKeyColumnsWithAndWithoutRowid) {
    TempDir dir;
    const int count = 100000;
    for (const std::string tail : {"", " WITHOUT ROWID"}) {
        SCOPED_TRACE(tail);
        const std::string path = dir.File("wide.db");
        CreateWithSchemaRecords(path, WideKeyTable(count, tail));
        HangGuard guard("a hundred thousand key columns" + tail, kGuard);
        auto file = OpenForTest(path);
        ASSERT_TRUE(file->scanned);
        const sqlite_base& engine = *file->engine();
        const size_t w = TableIndex(engine, "w");
        ASSERT_LT(w, engine.schema().tables().size());
        const TableInfo& table = engine.schema().tables()[w];
        ASSERT_EQ(table.columns.size(), static_cast<size_t>(count));
        EXPECT_EQ(table.withoutRowid, !tail.empty());
        EXPECT_TRUE(table.columns[0].primaryKey);
        EXPECT_TRUE(table.columns[count - 1].primaryKey);
        ASSERT_EQ(table.storageOrder.size(), static_cast<size_t>(count));
        EXPECT_EQ(table.storageOrder[count - 1], count - 1);
        LoadAndRebuild(*file, "w", dir.File("rebuilt.db"));
    }
}

}  // namespace
}  // namespace pw::test
