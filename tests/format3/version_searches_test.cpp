// Deleted rows searched over every version of the pages a log keeps: a row whose bytes
// the current state no longer holds (its page compacted, zeroed with secure_delete on)
// still comes back from the free space of a version that held it, once, with the
// version it was read in.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "core/deleted_origin.h"
#include "tests/support/opened_file.h"
#include "tests/support/page_version_fixtures.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// A deleted row by its values; its rowid where the cell kept it (a freeblock's header
// may have covered it: the id column, the rowid's alias, then reads NULL).
struct FoundRow {
    std::string origin;
    std::string values;
    std::optional<int64_t> rowid;
};

class CollectingRows : public RowSink {
  public:
    void OnRow(const RowView& row) override {
        std::string text;
        for (size_t i = 1; i < row.values.size(); ++i)
            text += "|" + Describe(OwnedValue::From(row.values[i]));
        rows.push_back({DescribeOrigin(row.origin), text,
                        row.origin.rowidKnown ? std::optional<int64_t>(row.rowid) : std::nullopt});
    }
    std::vector<FoundRow> rows;
};

std::vector<FoundRow> LoadDeleted(const std::string& path) {
    auto file = OpenForTest(path);
    EXPECT_TRUE(file->scanned);
    sqlite_base& engine = *file->engine();
    CollectingRows rows;
    engine.LoadDeletedRows(engine.LoadFor(TableIndex(engine, "t")), rows);
    return rows.rows;
}

// The values but the id of each row of t, by rowid.
std::map<int64_t, std::string> Rows(const std::string& path) {
    std::map<int64_t, std::string> rows;
    for (const OwnedRow& row : QueryRows(path, "select rowid, * from t")) {
        std::string text;
        for (size_t i = 2; i < row.size(); ++i) text += "|" + Describe(row[i]);
        rows[row[0].integer] = text;
    }
    return rows;
}

struct Case {
    const char* what;
    // After the table's 300 rows are in the file: the statements run in the log, and
    // the rows that secure_delete off leaves in free space before them.
    const char* beforeLog;
    const char* inLog;
    const char* versionPrefix;  // of the version every row deleted is read in
};

const Case kCases[] = {
    {"rows deleted in the file, their pages compacted in the log",
     "pragma secure_delete = off; delete from t where id % 7 = 0;",
     "pragma secure_delete = on; vacuum;", "in file (before the WAL)"},
    {"rows deleted in one commit, zeroed by a later one", "",
     "pragma secure_delete = off; delete from t where id % 7 = 0;"
     "pragma secure_delete = on; vacuum;",
     "in commit 1 (frame"},
};

class DeletedRowsOfEarlierVersions : public testing::TestWithParam<Case> {};

TEST_P(DeletedRowsOfEarlierVersions, ComeBackOnceWithTheirVersion) {
    TempDir dir;
    const std::string live = dir.File("live"), copy = dir.File("copy.db");
    std::map<int64_t, std::string> before;
    {
        WalSession db(live, 4096, false);
        db.Exec(
            "create table t(id integer primary key, v text);"
            "insert into t select i, printf('row %d %040d', i, i * 7919) from (with recursive "
            "c(i) as (select 1 union all select i + 1 from c where i < 300) select i from c);");
        before = Rows(live);
        db.Exec(GetParam().beforeLog);
        db.Exec("pragma wal_checkpoint(truncate);");
        db.Exec(GetParam().inLog);
        db.CopyTo(copy);
    }
    const std::map<int64_t, std::string> now = Rows(copy);
    std::map<std::string, int64_t> gone;
    for (const auto& [rowid, values] : before)
        if (!now.count(rowid)) gone[values] = rowid;
    std::set<std::string> found;
    for (const FoundRow& row : LoadDeleted(copy)) {
        EXPECT_TRUE(found.insert(row.values).second) << "listed twice: " << row.values;
        auto was = gone.find(row.values);
        ASSERT_NE(was, gone.end()) << "no row that is gone: " << row.values;
        if (row.rowid) {
            EXPECT_EQ(*row.rowid, was->second) << row.values;
        }
        EXPECT_NE(row.origin.find(GetParam().versionPrefix), std::string::npos) << row.origin;
    }
    for (const auto& [values, rowid] : gone)
        EXPECT_TRUE(found.count(values)) << "not found: " << rowid;
    EXPECT_EQ(gone.size(), 42u);
}

INSTANTIATE_TEST_SUITE_P(PageVersions, DeletedRowsOfEarlierVersions, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return CaseName(info.param.what);
                         });

// Without the log the same file has nothing to give: the rows were compacted away in the
// current state only, and an earlier version is what brings them back.
TEST(DeletedRowsOfEarlierVersions, TheCurrentStateAloneHoldsNone) {
    TempDir dir;
    const std::string live = dir.File("live"), copy = dir.File("copy.db");
    {
        WalSession db(live, 4096, false);
        db.Exec(
            "create table t(id integer primary key, v text);"
            "insert into t select i, 'v' || i from (with recursive c(i) as (select 1 union all "
            "select i + 1 from c where i < 50) select i from c);"
            "pragma wal_checkpoint(truncate);"
            "pragma secure_delete = on; delete from t where id > 40;");
        db.CopyTo(copy);
    }
    // Deleted with secure_delete on: the rows are zeroed in the log's frame, and stand as
    // live cells in the file, which is history, not free space.
    EXPECT_TRUE(LoadDeleted(copy).empty());
}

}  // namespace
}  // namespace pw::test
