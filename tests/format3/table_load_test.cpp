// Rows of sound files, compared with what SQLite itself reads from the same file.

#include <gtest/gtest.h>

#include <set>

#include "core/sql_quote.h"
#include "format3/sqlite_ver3.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// A text of n bytes in which every position differs from its neighbours, so that a
// chunk of an overflow chain read out of place or twice shows.
std::string Numbered(const char* prefix, int count) {
    // Returns a parenthesised SQL subquery to paste into a statement, not the text itself. The
    // recursive CTE appends the prefix, a five-digit zero-padded index and a comma `count` times,
    // and keeps the last string. Numbered("a", 2) evaluates to 'a00000,a00001,', so a one-byte
    // prefix gives 7 * count bytes: 1050 for count 150. The prefix goes unescaped into a quoted
    // printf format, so it must hold no quote or percent sign.
    return "(with recursive c(i, s) as (select 0, '' union all select i + 1, s || printf('" +
           std::string(prefix) + "%05d,', i) from c where i < " + std::to_string(count) +
           ") select s from c where i = " + std::to_string(count) + ")";
}

// The order SQLite keeps a table's rows in: by rowid, or for a WITHOUT ROWID table by
// its primary key, each column in the direction the key declares.
std::string KeyOrder(const std::string& path, const TableInfo& table) {
    if (!table.withoutRowid) return "rowid";
    std::string literal = "'";
    for (char c : table.name) literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    std::string order;
    const std::string keyColumns =
        "select '\"' || replace(name, '\"', '\"\"') || '\"' || iif(desc, ' desc', '')"
        " from pragma_index_xinfo((select name from pragma_index_list(" +
        literal + ") where origin = 'pk')) where key order by seqno";
    // Joins the key columns with commas into the ORDER BY list.
    for (const std::string& column : QueryColumn(path, keyColumns))
        order += (order.empty() ? "" : ", ") + column;
    return order;
}

// The rows SQLite reads, in b-tree order; a VIRTUAL generated column, which no record
// stores, is expected as NULL.
std::vector<OwnedRow> SqliteRows(const std::string& path, const TableInfo& table) {
    // Both the table name and the key order are quoted, so names such as odd "name" survive the
    // query text.
    std::vector<OwnedRow> rows = QueryRows(path, "select * from " + QuoteIdentifier(table.name) +
                                                     " order by " + KeyOrder(path, table));
    // The bound on both sizes keeps a row shorter or longer than the schema from indexing past
    // either vector.
    for (OwnedRow& row : rows)
        for (size_t k = 0; k < row.size() && k < table.columns.size(); ++k)
            if (table.columns[k].hidden) row[k] = OwnedValue();
    return rows;
}

// Loads the table, compares every row with SQLite's, and decodes every row again from
// its locator alone.
void ExpectSameAsSqlite(OpenedForTest& file, const std::string& path, const std::string& name) {
    // Adds the table name to every failure reported below, because one case may check several
    // tables.
    SCOPED_TRACE("table " + name);
    sqlite_base& engine = *file.engine();
    // The ASSERT stops the test before tables() is indexed with a value past its end.
    size_t index = TableIndex(engine, name);
    ASSERT_LT(index, engine.schema().tables().size());
    const TableInfo& table = engine.schema().tables()[index];
    // The sink keeps parallel vectors (rows, damaged, rowids, locators) that share one index per
    // delivered row.
    CollectingSink sink = LoadTable(file, name);
    std::vector<OwnedRow> expected = SqliteRows(path, table);
    // The counts are asserted equal first, so the loop below can index both sides by the same r.
    ASSERT_EQ(sink.rows.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(sink.rows[r].size(), expected[r].size()) << "row " << r;
        for (size_t k = 0; k < expected[r].size(); ++k)
            EXPECT_EQ(sink.rows[r][k], expected[r][k])
                << "row " << r << " column " << k << ": " << Describe(sink.rows[r][k])
                << " instead of " << Describe(expected[r][k]);
        // A sound file should deliver no row marked damaged.
        EXPECT_FALSE(sink.damaged[r]) << "row " << r;
        // Strictly rising rowids are checked only for rowid tables, and from the second row on
        // because rowids[r - 1] is read. For WITHOUT ROWID tables the order is checked by the
        // value comparison against SQLite's key-ordered rows.
        if (r && !table.withoutRowid) {
            EXPECT_LT(sink.rowids[r - 1], sink.rowids[r]) << "rows out of b-tree order";
        }
    }
    // The count ahead of the load, which sizes the progress bar, is the rows delivered.
    EXPECT_EQ(file.host.progressMaximum, expected.size());
    // Position equal to the maximum means each row advanced progress exactly once.
    EXPECT_EQ(file.host.progressPosition, expected.size());

    // One scratch is reused for every DecodeRow call, and a second pass decodes each row from its
    // locator alone. The rowid and the values must match what the sequential load delivered.
    RowScratch scratch;
    for (size_t r = 0; r < sink.rows.size(); ++r) {
        RowView row;
        // ASSERT, because a failed decode leaves row without values to compare.
        ASSERT_TRUE(engine.DecodeRow(table, sink.locators[r], scratch, row)) << "row " << r;
        EXPECT_EQ(row.rowid, sink.rowids[r]);
        ASSERT_EQ(row.values.size(), sink.rows[r].size());
        // OwnedValue::From turns each view into the same type the sink holds, so the two compare
        // with ==.
        for (size_t k = 0; k < row.values.size(); ++k)
            EXPECT_EQ(OwnedValue::From(row.values[k]), sink.rows[r][k])
                << "row " << r << " column " << k;
    }
}

// One database to build and check: what labels the trace, options and script go to CreateDatabase,
// and tables names each table compared with SQLite.
struct Case {
    const char* what;
    DatabaseOptions options;
    std::string script;
    std::vector<std::string> tables;
};

// Builds a script for a table with columns c0 to c(columns - 1). Every column whose index is
// divisible by 3 holds i * 1000, and every other column holds 'v<i>'. The script inserts that full
// row twice, then a row with only c0 NULL and c150 'last', so columns must be at least 151. With
// 151 columns, the serial types alone take 151 header bytes, which pushes the header size past 128
// into a two-byte varint.
std::string WideTable(int columns) {
    std::string create = "create table wide(", values = "insert into wide values(";
    for (int i = 0; i < columns; ++i) {
        // No comma before the first column, in both the CREATE list and the VALUES list.
        create += (i ? ", c" : "c") + std::to_string(i);
        values += (i ? ", " : "") +
                  (i % 3 == 0 ? std::to_string(i * 1000) : "'v" + std::to_string(i) + "'");
    }
    // Both statements are closed here, and the full row is inserted twice.
    return create + ");" + values + ");" + values + ");" +
           "insert into wide(c0, c150) values(NULL, 'last');";
}

// The integers sit on both sides of each boundary between the 1-, 2-, 3-, 4-, 6- and 8-byte
// integer serial types, with 0 and 1 among them. The literals 9e999 and -9e999 overflow to
// infinities. The rest are -0.0, empty text, empty blob, a doubled quote, and a text with two-,
// three- and four-byte UTF-8 sequences.
const std::string kMixedValues =
    "create table t(v);"
    "insert into t values(NULL),(0),(1),(-1),(127),(-128),(128),(-129),(32767),(-32768),"
    "(32768),(-32769),(8388607),(-8388608),(8388608),(-8388609),(2147483647),(-2147483648),"
    "(2147483648),(-2147483649),(140737488355327),(-140737488355328),(140737488355328),"
    "(-140737488355329),(9223372036854775807),(-9223372036854775808),(0.1),(1e300),(-0.0),"
    "(2.25),(1e-10),(9e999),(-9e999),(''),('O''Brien'),(x''),(x'00ff10'),"
    "('\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80');";

// Row 1 has 150 * 7 = 1050 text bytes and a 900-byte blob. Row 2 has 14000 text bytes and a
// 10000-byte blob. Row 3 is empty. Row 4 has 4 + 700 * 8 = 5604 bytes and a 5000-byte zeroblob.
// Random blobs still compare, because both sides read the same file.
const std::string kLongValues =
    "create table t(id integer primary key, s text, b blob);"
    "insert into t values(1, " +
    Numbered("a", 150) +
    ", randomblob(900));"
    "insert into t values(2, " +
    Numbered("b", 2000) +
    ", randomblob(10000));"
    "insert into t values(3, '', x'');"
    "insert into t values(4, '\xF0\x9F\x98\x80' || " +
    Numbered("\xC3\xA9", 700) + ", zeroblob(5000));";

// A WITHOUT ROWID table whose rows, keys inserted out of order, all run over overflow
// chains at page size 512 (an index cell keeps at most 102 bytes there), interior
// cells included; some are longer than a 65536-byte page keeps in a cell.
const std::string kKeyedLongValues =
    "create table w(k text primary key, s text, b blob) without rowid;"
    "with recursive c(i) as (select 1 union all select i + 1 from c where i < 90)"
    " insert into w select printf('key%04d', (i * 37) % 91),"
    " substr(" +
    Numbered("t", 4000) +
    ", i * 13, 50 + (i * 997) % 20000),"
    " randomblob(case when i % 9 = 0 then 20000 else (i * 131) % 3000 end) from c;";

// Several cases rely on SQLite storage rules. A record stores NULL for an INTEGER PRIMARY KEY
// alias, but 'integer primary key desc' and 'int primary key' are not aliases. A whole number in a
// REAL column may be stored as an integer yet must come back as a real. Rows written before ALTER
// TABLE ADD COLUMN lack trailing fields, which take the column's DEFAULT. A VIRTUAL generated
// column is not stored, while a STORED one is.
std::vector<Case> Cases() {
    // The options are brace-initialised in field order: page size, then text encoding, then, in
    // the reserved-bytes cases, a flag and the bytes kept at the end of each page. {} keeps the
    // defaults.
    return {
        {"every serial type, integer limits, reals", {}, kMixedValues, {"t"}},
        {"long texts and blobs over overflow chains", {1024}, kLongValues, {"t"}},
        {"UTF-16le", {1024, "UTF-16le"}, kLongValues, {"t"}},
        {"UTF-16be", {1024, "UTF-16be"}, kLongValues, {"t"}},
        {"UTF-16le values", {4096, "UTF-16le"}, kMixedValues, {"t"}},
        {"UTF-16be values", {4096, "UTF-16be"}, kMixedValues, {"t"}},
        {"page size 512", {512}, kLongValues, {"t"}},
        {"page size 65536", {65536}, kLongValues, {"t"}},
        {"bytes reserved at the end of each page", {1024, "UTF-8", false, 32}, kLongValues, {"t"}},
        {"151 columns, a record header over 128 bytes", {}, WideTable(151), {"wide"}},
        {"rows from before ADD COLUMN take the DEFAULT",
         {},
         "create table t(a integer primary key, b);"
         "insert into t(b) values('old1'), (NULL);"
         "alter table t add column c integer default 5;"
         "alter table t add column d text default 'x''y';"
         "alter table t add column e real default -1.5;"
         "alter table t add column f;"
         "alter table t add column g blob default x'0a0b';"
         "insert into t values(NULL, 'new', 7, 'z', 2, 'f', NULL);",
         {"t"}},
        {"the rowid alias and plain NULLs",
         {},
         "create table alias(id integer primary key, n integer, s text);"
         "insert into alias values(NULL, NULL, NULL), (5, NULL, 'a'), (NULL, 1, NULL), (-3, NULL, "
         "NULL);"
         "create table tablekey(a, id INTEGER, b, primary key(id));"
         "insert into tablekey values(NULL, 10, NULL), ('x', NULL, 2);"
         "create table descending(id integer primary key desc, n);"
         "insert into descending values(7, NULL), (NULL, 1);"
         "create table intkey(id int primary key, n);"
         "insert into intkey values(7, NULL), (NULL, 1);",
         {"alias", "tablekey", "descending", "intkey"}},
        {"whole numbers in REAL columns",
         {},
         "create table t(r real, f float, d double precision, n numeric, x);"
         "insert into t values(5.0, 2.0, -0.0, 4.0, 3.0), (0.5, 1e300, 7, '12', '12');",
         {"t"}},
        {"generated columns",
         {},
         "create table g(a integer, v integer as (a * 2), s text as (upper(t)) stored, t text);"
         "insert into g(a, t) values(1, 'one'), (2, 'two');",
         {"g"}},
        {"quotes in names and texts",
         {},
         "create table \"odd \"\"name\"\"\"(\"col one\", [x~y], `#z`);"
         "insert into \"odd \"\"name\"\"\" values('O''Brien', 'a\nb', '\"q\"');",
         {"odd \"name\""}},
        {"WITHOUT ROWID: a text key",
         {},
         "create table k(name text primary key, n integer, note) without rowid;"
         "with recursive c(i) as (select 1 union all select i + 1 from c where i < 500)"
         " insert into k select 'name ' || ((i * 7919) % 501), i, case when i % 3 then i * 0.5 end"
         " from c;",
         {"k"}},
        {"WITHOUT ROWID: a composite key of columns declared after the others",
         {},
         "create table c(note, r real, b text, a integer, primary key(a, b)) without rowid;"
         "with recursive c(i) as (select 1 union all select i + 1 from c where i < 200)"
         " insert into c select 'note ' || i, i % 5, 'b' || (i % 7), (i * 13) % 29 - 14 from c;",
         {"c"}},
        {"WITHOUT ROWID: INTEGER keys, a descending key and a NOCASE key",
         {},
         "create table i(id integer primary key, v) without rowid;"
         "insert into i values(9223372036854775807, 'max'), (-9223372036854775808, 'min'),"
         " (0, NULL), (-1, x'01'), (256, 2.5);"
         "create table d(k text collate nocase, n int, primary key(k desc, n)) without rowid;"
         "insert into d values('b', 1), ('A', 2), ('a', 1), ('C', 0), ('b', 0);",
         {"i", "d"}},
        {"WITHOUT ROWID over overflow chains, page size 512", {512}, kKeyedLongValues, {"w"}},
        {"WITHOUT ROWID over overflow chains, page size 65536", {65536}, kKeyedLongValues, {"w"}},
        {"WITHOUT ROWID in UTF-16le", {1024, "UTF-16le"}, kKeyedLongValues, {"w"}},
        {"WITHOUT ROWID in UTF-16be", {1024, "UTF-16be"}, kKeyedLongValues, {"w"}},
        {"WITHOUT ROWID with bytes reserved at the end of each page",
         {1024, "UTF-8", false, 32},
         kKeyedLongValues,
         {"w"}},
        {"WITHOUT ROWID: rows from before ADD COLUMN take the DEFAULT",
         {},
         "create table a(k integer primary key, v) without rowid;"
         "insert into a values(2, 'old'), (1, NULL);"
         "alter table a add column w text default 'w';"
         "alter table a add column x real default 1.5;"
         "insert into a values(3, 'new', NULL, 7);",
         {"a"}},
        {"WITHOUT ROWID: generated columns and key columns named twice",
         {},
         "create table g(a integer, v integer as (a * 2), k text, s text as (k || a) stored,"
         " primary key(k)) without rowid;"
         "insert into g(a, k) values(1, 'one'), (2, 'two'), (3, 'three');"
         "create table twice(x, y, z, primary key(y, x, y)) without rowid;"
         "insert into twice values(1, 2, 3), (0, 2, 'z'), (5, -1, NULL);"
         "create table collated(x, y, primary key(y, y collate nocase)) without rowid;"
         "insert into collated values(1, 'B'), (2, 'a'), (3, 'A');",
         {"g", "twice", "collated"}},
    };
}

TEST(TableLoad, RowsEqualWhatSqliteReads) {
    TempDir dir;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        std::string path = dir.File("case.db");
        CreateDatabase(path, c.script, c.options);
        auto file = OpenForTest(path);
        // The comparison is meaningful only once the open has scanned the file.
        ASSERT_TRUE(file->scanned);
        for (const std::string& table : c.tables) ExpectSameAsSqlite(*file, path, table);
        // A sound file should leave the host exactly one message.
        EXPECT_TRUE(file->host.messages.size() == 1) << "only the completion notice";
    }
}

// The root of a table's b-tree and the root's first child are interior pages of type
// interior: the tree has at least three levels.
void ExpectThreeLevels(format3::sqlite_ver3& engine, const TableInfo& table, uint8_t interior) {
    // The root must have a header of the expected interior type before its cells are read for
    // children.
    const format3::PageHeader* root = engine.HeaderOf(table.rootPage);
    ASSERT_TRUE(root && root->type == interior);
    PageBuffer buffer;
    // Page() reads the root's bytes into buffer. ReadChildPages then uses the usable size, the
    // page size less any reserved bytes, to find cell offsets and fill children with child page
    // numbers.
    auto bytes = engine.Pages().Page(table.rootPage, buffer);
    std::vector<uint16_t> cells;
    std::vector<uint64_t> children;
    format3::ReadChildPages(bytes, table.rootPage, *root, engine.UsableSize(), cells, children);
    ASSERT_FALSE(children.empty());
    // An interior first child below an interior root means a path root → interior → lower page, so
    // at least three levels.
    EXPECT_EQ(engine.HeaderOf(children[0])->type, interior);
}

TEST(TableLoad, ThreeLevelTreeOf200000Rows) {
    TempDir dir;
    std::string path = dir.File("big.db");
    CreateDatabase(
        path,
        "create table t(id integer primary key, name text, qty integer);"
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 200000)"
        " insert into t select i, 'name ' || i, i % 97 from c;",
        {1024});
    auto file = OpenForTest(path);
    // The cast is needed because HeaderOf, Pages and UsableSize belong to the format3 engine, not
    // to sqlite_base.
    auto& engine = static_cast<format3::sqlite_ver3&>(*file->engine());
    ExpectThreeLevels(engine, engine.schema().tables()[TableIndex(engine, "t")],
                      format3::kInteriorTable);

    // Recorded before the load, so the difference counts only the progress ranges this one load
    // opens.
    const uint64_t rangesBefore = file->host.progressRangeCount;
    ExpectSameAsSqlite(*file, path, "t");
    EXPECT_EQ(file->host.progressRangeCount, rangesBefore + 1);
    // The progress maximum comes from the count taken before the load, and it must already be
    // exact for 200000 rows.
    EXPECT_EQ(file->host.progressMaximum, 200000u);
    EXPECT_EQ(file->host.progressPosition, 200000u);
}

// A WITHOUT ROWID table keeps rows in the cells of its interior pages too, some of them
// longer than the 102 bytes such a cell keeps at page size 512.
TEST(TableLoad, KeyedTreeOfThreeLevelsHasRowsOnInteriorPages) {
    TempDir dir;
    std::string path = dir.File("keyed.db");
    // 3001 is prime and 7919 is not its multiple, so (i * 7919) % 3001 visits each value 1 to 3000
    // once, in scattered order: i = 1 gives '001917'. Every fourth row's value is a 600-character
    // zero-padded text, and each other row holds the integer i.
    CreateDatabase(path,
                   "create table k(key text primary key, v) without rowid;"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000)"
                   " insert into k select printf('%06d', (i * 7919) % 3001),"
                   " case when i % 4 = 0 then printf('%0600d', i) else i end from c;",
                   {512});
    auto file = OpenForTest(path);
    auto& engine = static_cast<format3::sqlite_ver3&>(*file->engine());
    const TableInfo& table = engine.schema().tables()[TableIndex(engine, "k")];
    // WITHOUT ROWID tables are stored as index b-trees, so the interior type checked is
    // kInteriorIndex.
    ExpectThreeLevels(engine, table, format3::kInteriorIndex);
    // The row count read straight from the tree's root must match the 3000 rows inserted.
    EXPECT_EQ(engine.CountTableRows("", table.rootPage), 3000u);

    ExpectSameAsSqlite(*file, path, "k");
    // Loaded again because ExpectSameAsSqlite keeps its sink local, and the locators are needed
    // here.
    CollectingSink sink = LoadTable(*file, "k");
    size_t interiorRows = 0, longInteriorRows = 0;
    for (size_t r = 0; r < sink.rows.size(); ++r) {
        // A locator's page is the page whose cell held the row, so only rows taken from interior
        // cells are counted.
        if (engine.HeaderOf(sink.locators[r].page)->type != format3::kInteriorIndex) continue;
        ++interiorRows;
        // A 600-byte value marks a row whose cell cannot fit in an interior cell at this page size
        // and must have gone to overflow.
        longInteriorRows += sink.rows[r][1].bytes.size() == 600;
    }
    // Several rows, some of them long, must come from interior pages, so that the loader's
    // handling of interior cells is really exercised.
    EXPECT_GT(interiorRows, 10u);
    EXPECT_GT(longInteriorRows, 0u);
}

}  // namespace
}  // namespace pw::test
