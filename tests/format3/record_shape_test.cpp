// Records judged against tables by their headers alone.

#include <gtest/gtest.h>

#include "core/ddl_parser.h"
#include "format3/record_shape.h"

namespace pw::format3 {
namespace {

TableInfo Table(const char* sql) {
    return ParseCreateTable(sql)->table;
}

TEST(RecordShape, ReadsHeadersAndRefusesMalformedOnes) {
    RecordShape shape;
    // header 4: NULL, 1-byte integer, 3-byte text; body 1 + 3
    const std::vector<uint8_t> record = {4, 0, 1, 19, 7, 'a', 'b', 'c'};
    ASSERT_TRUE(ReadRecordShape(record, 10, shape));
    EXPECT_EQ(shape.types, (std::vector<uint64_t>{0, 1, 19}));
    EXPECT_EQ(shape.RecordSize(), 8u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t maxTypes;
    } refused[] = {
        {"empty", {}, 10},
        {"header size smaller than its varint", {0}, 10},
        {"header past the bytes", {9, 1, 1}, 10},
        {"a reserved type", {3, 1, 10}, 10},
        {"a type cut by the header end", {3, 1, 0x81}, 10},
        {"more types than allowed", {4, 1, 1, 1}, 2},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(ReadRecordShape(c.bytes, c.maxTypes, shape)) << c.name;
}

TEST(RecordShape, FitsFollowAffinities) {
    const TableShape people(
        Table("CREATE TABLE p(id INTEGER PRIMARY KEY, name TEXT, age INT, w REAL)"));
    const TableShape loose(Table("CREATE TABLE l(a, b, c, d)"));
    struct Case {
        const char* name;
        std::vector<uint64_t> types;
        bool fitsPeople;
        bool fitsLoose;
    } cases[] = {
        {"a whole row", {0, 17, 1, 7}, true, true},
        {"the alias column holding a value", {1, 17, 1, 7}, false, true},
        {"a number in a TEXT column", {0, 1, 1, 7}, false, true},
        {"text in an INTEGER column is only unusual", {0, 17, 15, 7}, true, true},
        {"a row from before ADD COLUMN", {0, 17}, true, true},
        {"more values than columns", {0, 17, 1, 7, 1}, false, false},
        {"no values", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(people.Fit(c.types).fits, c.fitsPeople);
        EXPECT_EQ(loose.Fit(c.types).fits, c.fitsLoose);
    }

    // The table whose columns the record fills and whose kinds it matches wins.
    const std::vector<uint64_t> row = {0, 17, 1, 7};
    const TableShape narrow(
        Table("CREATE TABLE n(id INTEGER PRIMARY KEY, name TEXT, age INT, w REAL, x)"));
    const TableShape oddKinds(
        Table("CREATE TABLE o(id INTEGER PRIMARY KEY, name INT, age INT, w REAL)"));
    EXPECT_LT(narrow.Fit(row), people.Fit(row));
    EXPECT_LT(oddKinds.Fit(row), people.Fit(row));
}

TEST(RecordShape, WithoutRowidTablesAreJudgedInStorageOrder) {
    // Stored as (k, a, b): the key first; no column stands for a rowid.
    const TableShape keyed(Table("CREATE TABLE w(a TEXT, k INTEGER PRIMARY KEY, b) WITHOUT ROWID"));
    EXPECT_TRUE(keyed.Fit(std::vector<uint64_t>{1, 17, 1}).fits);
    EXPECT_FALSE(keyed.Fit(std::vector<uint64_t>{17, 1, 1}).fits);
}

// A record found where any table's rows could lie belongs to the tables that fit it
// best; a column without a declared type takes anything and vouches for nothing.
TEST(RecordShape, AmongTablesTheOneWhoseTypesExpectTheValuesClaimsThem) {
    const std::vector<TableInfo> tables = {
        Table("CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, age INT)"),
        Table("CREATE TABLE loose(a, b, c)"),
        Table("CREATE TABLE twin(id INTEGER PRIMARY KEY, name TEXT, age INT)"),
    };
    const TableAmongTables people(tables[0], tables), loose(tables[1], tables),
        twin(tables[2], tables);
    struct Case {
        const char* name;
        std::vector<uint64_t> types;
        bool people, loose, twin;
    } cases[] = {
        {"a row of people (and of its twin)", {0, 17, 1}, true, false, true},
        {"a number first: only the untyped table", {1, 17, 1}, false, true, false},
        {"a blob as the name is unusual: the table that finds nothing odd wins",
         {0, 16, 1},
         false,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(people.Fit(c.types, true).fits, c.people);
        EXPECT_EQ(loose.Fit(c.types, true).fits, c.loose);
        EXPECT_EQ(twin.Fit(c.types, true).fits, c.twin);
        // Asked alone, a table takes whatever it can hold.
        EXPECT_TRUE(loose.Fit(c.types, false).fits);
    }
    EXPECT_EQ(people.Fit(std::vector<uint64_t>{0, 16, 1}, false).unusual, 1u);
    EXPECT_EQ(loose.Fit(std::vector<uint64_t>{0, 17, 1}, false).expected, 0u);
}

TEST(RecordShape, TablesThatStoreAlikeShareOneShape) {
    const std::vector<TableInfo> tables = {
        Table("CREATE TABLE a(id INTEGER PRIMARY KEY, name TEXT)"),
        Table("CREATE TABLE b(key INTEGER PRIMARY KEY, label VARCHAR(9))"),  // as a
        Table("CREATE TABLE c(id INTEGER, name TEXT)"),                      // no rowid alias
        Table("CREATE TABLE d(id INT PRIMARY KEY, name TEXT)"),              // INT is no alias
        Table("CREATE TABLE e(name TEXT, id INTEGER PRIMARY KEY)"),          // other order
        Table("CREATE TABLE f(id INTEGER PRIMARY KEY, name TEXT, x)"),       // one more
        Table("CREATE TABLE g(name TEXT, id INTEGER, PRIMARY KEY(id)) WITHOUT ROWID"),
    };
    const DistinctShapes shapes(tables);
    ASSERT_EQ(shapes.tableCount(), tables.size());
    EXPECT_EQ(shapes.ShapeOf(0), shapes.ShapeOf(1));
    // c and d store an INTEGER and a TEXT with no alias; g stores them key first.
    EXPECT_EQ(shapes.ShapeOf(2), shapes.ShapeOf(3));
    EXPECT_EQ(shapes.ShapeOf(2), shapes.ShapeOf(6));
    EXPECT_EQ(shapes.shapes().size(), 4u);
    const std::vector<uint64_t> aliasRow = {0, 17};
    for (size_t t = 0; t < tables.size(); ++t)
        EXPECT_EQ(shapes.shapes()[shapes.ShapeOf(t)].Fit(aliasRow).expected,
                  TableShape(tables[t]).Fit(aliasRow).expected)
            << tables[t].name;
}

}  // namespace
}  // namespace pw::format3
