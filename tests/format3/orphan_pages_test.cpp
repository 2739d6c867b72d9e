// Table leaves cut off from their tree: their rows come back to their table, rows that
// fit no table are listed under a lost-and-found table of their shape, and no row comes
// twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "format3/sqlite_ver3.h"
#include "tests/support/cli_run.h"
#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

format3::sqlite_ver3& Engine(OpenedForTest& file) {
    return static_cast<format3::sqlite_ver3&>(*file.engine());
}

void ZeroPage(Bytes& bytes, uint64_t page, uint32_t pageSize) {
    std::fill(bytes.begin() + static_cast<long>((page - 1) * pageSize),
              bytes.begin() + static_cast<long>(page * pageSize), 0);
}

uint32_t RootOf(const std::string& path, const std::string& table) {
    return static_cast<uint32_t>(std::stoul(
        QueryColumn(path, "select rootpage from sqlite_master where name = '" + table + "'")[0]));
}

TEST(OrphanPages, RowsThatFitNoTableAreListedUnderLostAndFound) {
    TempDir dir;
    const std::string path = dir.File("two.db");
    CreateDatabase(path,
                   "create table a(id integer primary key, name text, n integer);"
                   "create table b(x real, y blob);"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 300)"
                   " insert into a select i, 'name ' || i, i * 3 from c;"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 200)"
                   " insert into b select i + 0.5, randomblob(20) from c;",
                   {1024});
    const std::vector<OwnedRow> bRows = QueryRows(path, "select rowid, x, y from b order by rowid");
    // b's statement no longer names a table: its pages belong to nothing the schema lists.
    Bytes bytes = ReadBytes(path);
    const std::string statement = "CREATE TABLE b";
    auto at = std::search(bytes.begin(), bytes.end(), statement.begin(), statement.end());
    ASSERT_NE(at, bytes.end());
    std::copy_n("XXXXXX", 6, at);
    WriteBytes(path, bytes);

    auto file = OpenForTest(path);
    EXPECT_EQ(file->ItemTexts(ObjectKind::Table),
              (std::vector<std::string>{" a", " lost_and_found_1 (2 columns)"}));
    EXPECT_EQ(LoadTable(*file, "a").rows.size(), 300u);
    const TableInfo& lost = file->engine()->schema().tables().back();
    EXPECT_TRUE(lost.lostAndFound);
    ASSERT_EQ(lost.columns.size(), 4u);
    EXPECT_EQ(lost.columns[0].name, "page");
    EXPECT_EQ(lost.columns[1].name, "rowid");
    EXPECT_EQ(lost.columns[3].name, "c1");

    CollectingSink sink = LoadTable(*file, "lost_and_found_1");
    ASSERT_EQ(sink.rows.size(), bRows.size());
    for (size_t r = 0; r < sink.rows.size(); ++r) {
        const OwnedRow& row = sink.rows[r];
        EXPECT_EQ(row[0].integer, sink.locators[r].page);
        EXPECT_EQ(OwnedRow(row.begin() + 1, row.end()), bRows[r]) << "row " << r;
        // The grid decodes the same row again from where it lies.
        RowScratch scratch;
        RowView again;
        ASSERT_TRUE(file->engine()->DecodeRow(lost, sink.locators[r], scratch, again));
        for (size_t k = 0; k < again.values.size(); ++k)
            EXPECT_EQ(OwnedValue::From(again.values[k]), row[k]);
    }
    EXPECT_EQ(file->engine()->CountTableRows(path, 0), bRows.size());

    // The rebuilt database holds both, lost_and_found_1 as a table of its own.
    CliResult repair = RunCli({"repair", path, "--out", dir.File("out.db")});
    ASSERT_EQ(repair.status, 0) << repair.err;
    EXPECT_EQ(QueryColumn(dir.File("out.db"), "select count(*) from a")[0], "300");
    EXPECT_EQ(
        QueryRows(dir.File("out.db"), "select rowid, c0, c1 from lost_and_found_1 order by rowid"),
        bRows);
}

// Two tables of the same shape in an auto-vacuum file, both roots zeroed: their records
// cannot tell them apart, but the pointer map still names each leaf's root.
TEST(OrphanPages, ThePointerMapTellsTablesOfTheSameShapeApart) {
    TempDir dir;
    const std::string path = dir.File("twins.db");
    DatabaseOptions options;
    options.pageSize = 512;
    options.autoVacuum = true;
    // Rows of the two go in turn, so that their leaves lie mixed through the file.
    std::string script =
        "create table a(id integer primary key, v text);"
        "create table b(id integer primary key, v text);";
    for (int k = 1; k <= 1500; ++k) {
        script += "insert into a values(" + std::to_string(k) + ", 'a" + std::to_string(k) + "');";
        script += "insert into b values(" + std::to_string(k) + ", 'b" + std::to_string(k) + "');";
    }
    CreateDatabase(path, script, options);
    Bytes bytes = ReadBytes(path);
    for (const char* table : {"a", "b"}) ZeroPage(bytes, RootOf(path, table), 512);
    WriteBytes(path, bytes);

    auto file = OpenForTest(path);
    ASSERT_TRUE(Engine(*file).fileHeader.largestRootPage != 0);
    for (const std::string table : {"a", "b"}) {
        SCOPED_TRACE(table);
        CollectingSink sink = LoadTable(*file, table);
        EXPECT_EQ(sink.rows.size(), 1500u);
        for (const OwnedRow& row : sink.rows) ASSERT_EQ(row[1].bytes.substr(0, 1), table);
    }
    EXPECT_EQ(file->ItemTexts(ObjectKind::Table).size(), 2u) << "nothing is lost";
}

// A page that holds copies of rows the walk already delivered (here a leaf copied past
// the end of the file) adds nothing.
TEST(OrphanPages, RowsTheWalkDeliveredAreNotDeliveredAgain) {
    TempDir dir;
    const std::string path = dir.File("copy.db");
    CreateDatabase(path,
                   "create table t(id integer primary key, v text);"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 500)"
                   " insert into t select i, 'value ' || i from c;",
                   {1024});
    auto sound = OpenForTest(path);
    CollectingSink expected = LoadTable(*sound, "t");
    const uint32_t leaf = expected.locators[expected.locators.size() / 2].page;
    sound.reset();

    Bytes bytes = ReadBytes(path);
    bytes.insert(bytes.end(), bytes.begin() + (leaf - 1) * 1024, bytes.begin() + leaf * 1024);
    WriteBytes(path, bytes);
    auto file = OpenForTest(path);
    EXPECT_EQ(Engine(*file).orphans.Of(0).size(), 1u);
    CollectingSink loaded = LoadTable(*file, "t");
    EXPECT_EQ(loaded.rows, expected.rows);
    EXPECT_EQ(loaded.rowids, expected.rowids);
}

TEST(OrphanPages, ASoundFileHasNone) {
    TempDir dir;
    const std::string path = dir.File("sound.db");
    CreateDatabase(path,
                   "create table t(id integer primary key, v text);"
                   "create table u(a, b);"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000)"
                   " insert into t select i, 'value ' || i from c;"
                   "insert into u select v, id from t;"
                   "delete from t where id % 3 = 0;",
                   {512});
    auto file = OpenForTest(path);
    EXPECT_EQ(Engine(*file).orphans.Count(), 0u);
    EXPECT_EQ(file->ItemTexts(ObjectKind::Table).size(), 2u);
}

}  // namespace
}  // namespace pw::test
