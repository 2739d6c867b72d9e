// A lost schema: the rows of each table come back in a lost-and-found table of their own
// shape, never mixed with another table's, and rebuild into matching tables.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/cli_run.h"
#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// Every CREATE TABLE of the schema made unreadable, so that the schema names no table.
void ForgetTables(const std::string& path) {
    Bytes bytes = ReadBytes(path);
    const std::string statement = "CREATE TABLE";
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), statement.begin(), statement.end())) != bytes.end();)
        at = std::copy_n("XXXXXX", 6, at);
    WriteBytes(path, bytes);
}

// The rows of a lost-and-found table without its page and rowid columns, in rowid order.
std::vector<OwnedRow> LostValues(const CollectingSink& sink) {
    std::vector<std::pair<int64_t, OwnedRow>> byRowid;
    for (const OwnedRow& row : sink.rows) byRowid.emplace_back(row[1].integer, row);
    std::sort(byRowid.begin(), byRowid.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<OwnedRow> values;
    for (const auto& [rowid, row] : byRowid) values.emplace_back(row.begin() + 1, row.end());
    return values;
}

std::string RowText(const OwnedRow& row) {
    std::string text;
    for (const OwnedValue& value : row) text += Describe(value) + " ";
    return text;
}

// The rows equal SQLite's; a difference is told by its first row, not by every row.
void ExpectSameRows(const std::vector<OwnedRow>& found, const std::vector<OwnedRow>& expected) {
    ASSERT_EQ(found.size(), expected.size());
    for (size_t r = 0; r < found.size(); ++r)
        ASSERT_EQ(RowText(found[r]), RowText(expected[r])) << "row " << r;
}

std::string Numbers(int count) {
    return "with recursive c(i) as (select 1 union all select i + 1 from c where i < " +
           std::to_string(count) + ") ";
}

// Page 1 overwritten past byte 3000: the schema's records are gone, and with them every
// name. The 20,000 rows of the one table all land in one table of its shape.
// The index over it is left out: its entries only repeat the rows.
TEST(LostShapes, ATableWhoseSchemaRecordIsGoneKeepsItsRowsTogether) {
    TempDir dir;
    const std::string path = dir.File("t.db");
    CreateDatabase(path,
                   "create table t(id integer primary key, name text, note text, n integer,"
                   " r real);"
                   "create index t_n on t(n, id);" +
                       Numbers(20000) +
                       "insert into t select i, 'name ' || i, case when i % 3 = 0 then null else"
                       " 'note ' || i end, case when i % 5 = 0 then null else i * 7 end,"
                       " case when i % 7 = 0 then null else i + 0.25 end from c;");
    const std::vector<OwnedRow> rows =
        QueryRows(path, "select rowid, name, note, n, r from t order by rowid");
    Bytes bytes = ReadBytes(path);
    std::fill(bytes.begin() + 3000, bytes.begin() + 4096, 0x5a);
    WriteBytes(path, bytes);

    auto file = OpenForTest(path);
    EXPECT_EQ(file->ItemTexts(ObjectKind::Table),
              (std::vector<std::string>{" lost_and_found_1 (5 columns)"}));
    const CollectingSink sink = LoadTable(*file, "lost_and_found_1");
    ASSERT_EQ(sink.rows.size(), rows.size());
    // The rowid alias is stored as NULL: the rowid column holds its value.
    std::vector<OwnedRow> expected = rows;
    for (OwnedRow& row : expected) row.insert(row.begin() + 1, OwnedValue{});
    ExpectSameRows(LostValues(sink), expected);

    CliResult repair = RunCli({"repair", path, "--out", dir.File("out.db")});
    ASSERT_EQ(repair.status, 0) << repair.err;
    EXPECT_EQ(QueryRows(dir.File("out.db"),
                        "select rowid, c1, c2, c3, c4 from lost_and_found_1 order by rowid"),
              rows);
}

// Tables of the same column count but other kinds, a table whose nullable columns hold
// mostly NULL, and one of 150 columns: each is a shape of its own, and no table is split
// by its NULLs.
TEST(LostShapes, EachShapeIsATableOfItsOwn) {
    TempDir dir;
    const std::string path = dir.File("shapes.db");
    std::string wide = "create table w(k integer";
    std::string wideValues = "insert into w select i";
    for (int c = 1; c < 150; ++c) {
        wide += ", v" + std::to_string(c) + (c % 2 ? " text" : " integer");
        wideValues += c % 2 ? ", 'w' || i" : ", i * " + std::to_string(c);
    }
    CreateDatabase(
        path,
        "create table a(id integer primary key, name text, note text, n integer);"
        "create table b(x text, y integer, z integer, u text);"
        "create table sparse(p integer, q text, s blob);" +
            wide + ");" + Numbers(800) +
            "insert into a select i, 'a' || i, case when i % 50 = 0 then 'n' || i end, i from c;" +
            Numbers(700) + "insert into b select 'b' || i, i, i * 2, 'u' || i from c;" +
            Numbers(900) +
            "insert into sparse select case when i % 97 = 0 then i end, case when i % 89 = 0"
            " then 'q' end, case when i % 83 = 0 then x'00ff' end from c;" +
            Numbers(60) + wideValues + " from c;",
        {1024});
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"a", "rowid, id, name, note, n"},
        {"b", "rowid, x, y, z, u"},
        {"sparse", "rowid, p, q, s"},
        {"w", "rowid, *"},
    };
    std::vector<std::vector<OwnedRow>> expected;
    for (const auto& [name, columns] : tables)
        expected.push_back(
            QueryRows(path, "select " + columns + " from " + name + " order by rowid"));
    for (OwnedRow& row : expected[0]) row[1] = OwnedValue{};
    ForgetTables(path);

    auto file = OpenForTest(path);
    const std::vector<std::string> items = file->ItemTexts(ObjectKind::Table);
    ASSERT_EQ(items.size(), 4u) << ::testing::PrintToString(items);
    // Each table of the file is exactly one lost-and-found table.
    std::vector<bool> matched(tables.size(), false);
    for (size_t t = 0; t < items.size(); ++t) {
        const std::string name = "lost_and_found_" + std::to_string(t + 1);
        const std::vector<OwnedRow> values = LostValues(LoadTable(*file, name));
        auto same = std::find(expected.begin(), expected.end(), values);
        ASSERT_NE(same, expected.end()) << name << " mixes tables or misses rows";
        matched[static_cast<size_t>(same - expected.begin())] = true;
    }
    EXPECT_EQ(std::count(matched.begin(), matched.end(), true), 4);
    EXPECT_EQ(
        std::count_if(items.begin(), items.end(),
                      [](const std::string& item) { return item.ends_with(" (150 columns)"); }),
        1)
        << ::testing::PrintToString(items);
}

// A WITHOUT ROWID table keeps its rows in an index b-tree, on interior pages as well as
// on leaves. With the schema gone its pages are a shape of their own, apart from a rowid
// table of the same column count and kinds, and their cells have no rowid.
TEST(LostShapes, AWithoutRowidTableComesBackFromItsIndexPages) {
    TempDir dir;
    const std::string path = dir.File("keyed.db");
    CreateDatabase(path,
                   "create table k(name text primary key, n integer, r real) without rowid;"
                   "create table t(name text, n integer, r real);" +
                       Numbers(3000) +
                       "insert into k select printf('key %05d', i), case when i % 4 then i end,"
                       " (i + 0.5) / 8 from c;" +
                       Numbers(500) + "insert into t select 't' || i, i, i + 0.5 from c;",
                   {1024});
    std::vector<OwnedRow> keyed = QueryRows(path, "select name, n, r from k order by name");
    const std::vector<OwnedRow> plain = QueryRows(path, "select rowid, * from t order by rowid");
    ForgetTables(path);

    auto file = OpenForTest(path);
    const std::vector<std::string> items = file->ItemTexts(ObjectKind::Table);
    ASSERT_EQ(items.size(), 2u) << ::testing::PrintToString(items);
    std::vector<std::vector<OwnedRow>> found;
    for (const char* name : {"lost_and_found_1", "lost_and_found_2"})
        found.push_back(LostValues(LoadTable(*file, name)));
    // The table whose rows have no rowid is k's.
    const bool keyedFirst = !found[0].empty() && found[0][0][0].kind == ValueKind::Null;
    std::vector<OwnedRow>& keyedFound = found[keyedFirst ? 0 : 1];
    for (OwnedRow& row : keyedFound) {
        ASSERT_EQ(row[0].kind, ValueKind::Null);
        row.erase(row.begin());
    }
    std::sort(keyedFound.begin(), keyedFound.end(),
              [](const OwnedRow& a, const OwnedRow& b) { return a[0].bytes < b[0].bytes; });
    ExpectSameRows(keyedFound, keyed);
    ExpectSameRows(found[keyedFirst ? 1 : 0], plain);
}

// Lost tables have no root page of their own: each counts its own shape's rows, for the
// rebuild's log line and its progress total, never those of every lost table together.
TEST(LostShapes, EachLostTableCountsItsOwnRows) {
    TempDir dir;
    const std::string path = dir.File("two.db");
    CreateDatabase(path,
                   "create table a(x text, y text);"
                   "create table b(n integer, m integer);" +
                       Numbers(300) + "insert into a select 'a' || i, 'b' || i from c;" +
                       Numbers(200) + "insert into b select i, i * 2 from c;");
    ForgetTables(path);

    auto file = OpenForTest(path);
    sqlite_base& engine = *file->engine();
    ASSERT_EQ(engine.schema().tables().size(), 2u);
    CliResult repair = RunCli({"repair", path, "--out", dir.File("out.db")});
    ASSERT_EQ(repair.status, 0) << repair.err;
    uint64_t listed = 0;
    for (const TableInfo& table : engine.schema().tables()) {
        const size_t rows = LoadTable(*file, table.name).rows.size();
        listed += rows;
        EXPECT_EQ(engine.CountRowsOf(table), rows) << table.name;
        // The rebuild's log goes to the error stream.
        EXPECT_NE(
            repair.err.find("Table " + table.name + " contain " + std::to_string(rows) + " rows"),
            std::string::npos)
            << repair.err;
    }
    EXPECT_EQ(listed, 500u);
    EXPECT_EQ(engine.CountCheckedTableRows({0, 1}), 500u);

    // The bare name is no table: the error names the tables there are.
    CliResult bare = RunCli({"rows", path, "lost_and_found"});
    EXPECT_EQ(bare.status, 1);  // as for any name the file does not have
    EXPECT_NE(bare.err.find("no such object; rows that fit no table are listed by shape under "
                            "lost_and_found_1, lost_and_found_2"),
              std::string::npos)
        << bare.err;
}

}  // namespace
}  // namespace pw::test
