// Rows of full-text and r-tree tables, read from the tables their modules keep, compared
// with what SQLite itself reads through the modules.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/sql_quote.h"
#include "tests/support/hang_guard.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_table_fixtures.h"

namespace pw::test {
namespace {

// The rowid, then the values, as one row: what "select rowid, *" gives.
std::vector<OwnedRow> WithRowids(const CollectingSink& sink) {
    std::vector<OwnedRow> rows;
    for (size_t r = 0; r < sink.rows.size(); ++r) {
        OwnedRow row = {OwnedValue{ValueKind::Integer, sink.rowids[r], 0, {}}};
        row.insert(row.end(), sink.rows[r].begin(), sink.rows[r].end());
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> Keys(const CollectingSink& sink) {
    std::vector<std::string> keys;
    for (size_t r = 0; r < sink.rows.size(); ++r) keys.push_back(sink.Key(r));
    return keys;
}

class VirtualTableRows : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        path_ = dir_.File("virtual.db");
        DatabaseOptions options;
        options.encoding = GetParam();
        CreateDatabase(path_, kVirtualTables, options);
        file_ = OpenForTest(path_);
        ASSERT_TRUE(file_ && file_->scanned);
    }

    TempDir dir_;
    std::string path_;
    std::unique_ptr<OpenedForTest> file_;
};

TEST_P(VirtualTableRows, EqualWhatSqliteReadsThroughTheModule) {
    for (const char* name : {"notes3", "notes4", "notes5", "blind5", "outer4", "outer5", "boxes",
                             "cubes", "grid", "many"}) {
        SCOPED_TRACE(name);
        const std::vector<OwnedRow> expected =
            QueryRows(path_, std::string("select rowid, * from ") + name);
        const CollectingSink sink = LoadTable(*file_, name);
        EXPECT_EQ(WithRowids(sink), expected);
        EXPECT_EQ(file_->engine()->CountRowsOf(
                      file_->engine()->schema().tables()[TableIndex(*file_->engine(), name)]),
                  expected.size());
    }
    EXPECT_EQ(LoadTable(*file_, "many").rows.size(), 2000u - 2000u / 17);
}

TEST_P(VirtualTableRows, ListWithTheVirtualTablesColumnsBesideTheModulesTables) {
    const Schema& schema = file_->engine()->schema();
    auto columns = [&](const std::string& name) {
        std::vector<std::string> names;
        for (const ColumnInfo& column : schema.tables()[TableIndex(*file_->engine(), name)].columns)
            names.push_back(column.name);
        return names;
    };
    EXPECT_EQ(columns("notes4"), (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(columns("notes5"), (std::vector<std::string>{"subject", "body"}));
    EXPECT_EQ(columns("outer5"), (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(columns("boxes"),
              (std::vector<std::string>{"id", "minX", "maxX", "minY", "maxY", "label", "extra"}));
    // The modules' own tables stay as they are, rows and all.
    for (const char* shadow : {"notes3_content", "notes5_data", "boxes_node", "many_rowid"}) {
        SCOPED_TRACE(shadow);
        EXPECT_EQ(LoadTable(*file_, shadow).rows.size(),
                  QueryRows(path_, std::string("select * from ") + shadow).size());
    }
}

// content='' keeps no value: the rowids stand, each value is marked as never read.
TEST_P(VirtualTableRows, ContentlessTablesListTheirRowidsAndNoValue) {
    const CollectingSink sink = LoadTable(*file_, "blind5");
    EXPECT_EQ(sink.rowids, (std::vector<int64_t>{5, 6}));
    for (size_t r = 0; r < sink.rows.size(); ++r) {
        EXPECT_TRUE(sink.damaged[r]);
        for (const OwnedValue& value : sink.rows[r]) EXPECT_EQ(value.kind, ValueKind::Null);
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, VirtualTableRows, ::testing::Values("UTF-8", "UTF-16le"));

// An r-tree whose root lost its link to a leaf, or lost itself: the leaves the rowid
// table names still give their rows, each where that table agrees, and a node that
// names itself as a child costs no hang.
TEST(VirtualTableRowsDamaged, RtreeLeavesOutOfReachStillGiveTheirRows) {
    TempDir dir;
    const std::string path = dir.File("rtree.db");
    CreateDatabase(path, kVirtualTables);
    const std::vector<std::string> all = [&] {
        auto file = OpenForTest(path);
        std::vector<std::string> keys = Keys(LoadTable(*file, "many"));
        std::sort(keys.begin(), keys.end());
        return keys;
    }();
    ASSERT_GT(
        QueryColumn(path, "select substr(hex(data), 1, 4) from many_node where nodeno = 1")[0],
        "0000");  // the root is an interior node

    for (const char* damage :
         {// The root's first child becomes the root itself.
          "UPDATE many_node SET data = substr(data, 1, 4) || x'0000000000000001' || "
          "substr(data, 13) WHERE nodeno = 1",
          "DELETE FROM many_node WHERE nodeno = 1"}) {
        SCOPED_TRACE(damage);
        const std::string damaged = dir.File("damaged.db");
        CreateDatabase(damaged, kVirtualTables);
        ExecuteSql(damaged, damage);
        auto file = OpenForTest(damaged);
        HangGuard guard("the r-tree walk", std::chrono::seconds(60));
        std::vector<std::string> keys = Keys(LoadTable(*file, "many"));
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, all);
    }
}

}  // namespace
}  // namespace pw::test
