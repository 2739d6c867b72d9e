// Deleted rows that fit no table: a dropped table's pages on the freelist once its
// schema record is gone too. They are listed by shape as the deleted rows of a
// lost-and-found table, and only as deleted rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/deleted_origin.h"
#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

const char* const kScript =
    "create table keep(a text); insert into keep values('x');"
    "create table gone(id integer primary key, label text, score real);"
    "with recursive c(i) as (select 1 union all select i + 1 from c where i < 800)"
    " insert into gone select i, 'label ' || i, i * 1.5 from c;";

// The file after the drop, with the dropped table's schema record kept or made unreadable.
std::string Dropped(const TempDir& dir, bool recordLost) {
    const std::string path = dir.File(recordLost ? "lost.db" : "kept.db");
    DatabaseOptions options;
    options.pageSize = 1024;
    CreateDatabase(path, kScript, options);
    ExecuteSql(path, "PRAGMA secure_delete=0; drop table gone;");
    if (recordLost) {
        Bytes bytes = ReadBytes(path);
        const std::string create = "CREATE TABLE gone";
        auto at = std::search(bytes.begin(), bytes.end(), create.begin(), create.end());
        EXPECT_NE(at, bytes.end());
        std::fill_n(at, create.size(), 'X');
        WriteBytes(path, bytes);
    }
    return path;
}

TEST(LostDeletedRows, AForgottenTablesFreedPagesAreListedByShapeAsDeletedRows) {
    TempDir dir;
    auto file = OpenForTest(Dropped(dir, true));
    const sqlite_base& engine = *file->engine();
    ASSERT_EQ(TableIndex(engine, "gone"), engine.schema().tables().size());
    ASSERT_LT(TableIndex(engine, "lost_and_found_1"), engine.schema().tables().size());
    EXPECT_TRUE(LoadTable(*file, "lost_and_found_1").rows.empty());

    const CollectingSink found = LoadDeletedRows(*file, "lost_and_found_1");
    std::map<int64_t, size_t> seen;
    for (size_t r = 0; r < found.rows.size(); ++r) {
        const OwnedRow& row = found.rows[r];
        SCOPED_TRACE(DescribeOrigin(found.origins[r]));
        EXPECT_EQ(found.origins[r].space, FreeSpace::FreelistPage);
        // page, rowid, then the record: the alias's NULL, the label, the score.
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[0].integer, found.origins[r].page);
        const int64_t id = row[1].integer;
        ASSERT_GE(id, 1);
        ASSERT_LE(id, 800);
        EXPECT_EQ(++seen[id], 1u) << "rowid " << id << " twice";
        EXPECT_EQ(row[2].kind, ValueKind::Null);
        EXPECT_EQ(row[3].bytes, "label " + std::to_string(id));
        EXPECT_DOUBLE_EQ(
            row[4].kind == ValueKind::Integer ? static_cast<double>(row[4].integer) : row[4].real,
            static_cast<double>(id) * 1.5);
    }
    // All but the rows of the pages that became freelist trunks.
    EXPECT_GT(seen.size(), 700u);
}

TEST(LostDeletedRows, ADroppedTableFoundKeepsItsRowsToItself) {
    TempDir dir;
    auto file = OpenForTest(Dropped(dir, false));
    const sqlite_base& engine = *file->engine();
    EXPECT_LT(TableIndex(engine, "gone"), engine.schema().tables().size());
    EXPECT_EQ(TableIndex(engine, "lost_and_found_1"), engine.schema().tables().size());
    EXPECT_GT(LoadDeletedRows(*file, "gone").rows.size(), 700u);
}

}  // namespace
}  // namespace pw::test
