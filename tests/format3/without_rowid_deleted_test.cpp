// Deleted rows of WITHOUT ROWID tables: their cells lie in index b-tree leaves, without a
// rowid, so the freeblock header a delete writes over a cell's first four bytes takes the
// record's header size and, with a one-byte payload size, its first two serial types.
// Compared with the rows as SQLite held them before the delete.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/deleted_origin.h"
#include "tests/support/damaged_copy.h"
#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

std::string RowText(const OwnedRow& row) {
    std::string text;
    for (const OwnedValue& value : row) text += Describe(value) + "; ";
    return text;
}

struct Case {
    const char* name;
    const char* schema;
    const char* select;  // the rows inserted, from c(i) = 1..count
    int count;
    const char* deleted;  // a WHERE clause
    size_t leastFound;    // here, every row deleted: all their bytes still stand
    // The stored columns (key columns first) whose values may be unknown, by their place
    // in the table; none: every value must be read.
    std::set<size_t> mayBeUnknown;
};

// Makes table w, deletes from it with secure_delete off, and checks what comes back:
// every row listed is a distinct row deleted, exact where a value is known, unknown only
// where the case allows it.
void Check(const TempDir& dir, const Case& c) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string("w") + std::to_string(c.count) + ".db");
    CreateDatabase(path, std::string(c.schema) +
                             ";with recursive c(i) as (select 1 union all select i + 1 from c "
                             "where i < " +
                             std::to_string(c.count) + ") insert into w select " + c.select +
                             " from c;");
    const std::string where = std::string(" where ") + c.deleted;
    const std::vector<OwnedRow> deleted = QueryRows(path, "select * from w" + where);
    ExecuteSql(path, "PRAGMA secure_delete=0; delete from w" + where);
    ASSERT_FALSE(deleted.empty());

    auto file = OpenForTest(path);
    const CollectingSink found = LoadDeletedRows(*file, "w");
    std::set<size_t> matched;
    for (size_t r = 0; r < found.rows.size(); ++r) {
        const OwnedRow& row = found.rows[r];
        SCOPED_TRACE(RowText(row) + DescribeOrigin(found.origins[r]));
        EXPECT_TRUE(found.origins[r].Deleted());
        EXPECT_FALSE(found.origins[r].rowidKnown);
        std::optional<size_t> hit;
        for (size_t d = 0; d < deleted.size() && !hit; ++d) {
            if (matched.count(d) || deleted[d].size() != row.size()) continue;
            bool same = true;
            for (size_t k = 0; k < row.size(); ++k) {
                const bool unknown = found.damaged[r] && row[k].kind == ValueKind::Null &&
                                     deleted[d][k].kind != ValueKind::Null;
                same = same && (unknown ? c.mayBeUnknown.count(k) > 0 : row[k] == deleted[d][k]);
            }
            if (same) hit = d;
        }
        if (!hit) {
            ADD_FAILURE() << "not a row deleted";
            continue;
        }
        matched.insert(*hit);
    }
    std::printf("[ deleted  ] WITHOUT ROWID, %s: %zu of %zu deleted rows found\n", c.name,
                matched.size(), deleted.size());
    EXPECT_GE(matched.size(), c.leastFound);
}

TEST(WithoutRowidDeletedRows, IndexLeafCellsComeBackFromTheirFreeSpace) {
    TempDir dir;
    // Scattered rows (one freeblock each) and a run deleted in one statement.
    const Case cases[] = {
        // A text key and a negative real: the two lost types split their bytes one way
        // only (a real's first byte, 0xC0 and up, reads as no text).
        {"a text key and a real",
         "create table w(k text primary key, r real, note text) without rowid",
         "printf('key%04d', i), -(i + 0.5), 'note ' || i",
         400,
         "cast(-r as integer) % 7 = 0 or -r between 200 and 212",
         67,
         {}},
        // A text key and an integer: "key0012" + 0x0C reads as well as "key001" + 0x320C,
        // so both values are unknown; the note after them is read where it stands.
        {"a text key and an integer, their split unknown",
         "create table w(k text primary key, v integer, note text) without rowid",
         "printf('key%04d', i), i * 3, 'note ' || i",
         400,
         "v % 4 = 0",
         100,
         {0, 1}},
        // Records of 128 bytes and more take two bytes of payload size: only the key's
        // type is lost, and the room its value takes tells it.
        {"a two-byte payload size",
         "create table w(k text primary key, v integer, note text) without rowid",
         "printf('key%04d', i), i * 3, printf('%0130d', i)",
         300,
         "v % 5 = 0",
         60,
         {}},
        // A key of 60 bytes in a record under 128: its serial type takes both bytes the
        // cover leaves after the header size. One cell here is merged with the whole cell
        // freed after it, above it: that cell's start is where it ends.
        {"a key whose serial type takes two bytes",
         "create table w(k text primary key, v integer, note text) without rowid",
         "printf('%060d', i), i * 3, 'note ' || i",
         300,
         "v % 5 = 0",
         60,
         {}},
        // A key of two columns, stored first in key order: (c, b), then a.
        {"a compound key stored first",
         "create table w(a text, b text, c integer, primary key (c, b)) without rowid",
         "printf('a value %d', i), printf('b%d', i % 9), i * 1000",
         300,
         "c % 6000 = 0",
         50,
         {1, 2}},
    };
    for (const Case& c : cases) Check(dir, c);
}

// Live rows, old copies of live rows left behind by page splits, and rows of other tables
// never come back as deleted rows of a WITHOUT ROWID table.
TEST(WithoutRowidDeletedRows, LiveRowsAndOtherTablesNeverComeBack) {
    TempDir dir;
    const std::string path = dir.File("live.db");
    CreateDatabase(path,
                   "create table w(k text primary key, v integer, note text) without rowid;"
                   "create table t(a integer, b real);"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 900)"
                   " insert into w select printf('key%04d', i), i * 3, 'note ' || i from c"
                   // Out of key order, so that page splits leave old copies behind.
                   " order by (i * 29) % 901;"
                   "insert into t select v, v / 8.0 from w;");
    // Every page of t goes to the freelist, its records still on them.
    ExecuteSql(path, "PRAGMA secure_delete=0; delete from t;");
    auto file = OpenForTest(path);
    const CollectingSink found = LoadDeletedRows(*file, "w");
    for (size_t r = 0; r < found.rows.size(); ++r)
        ADD_FAILURE() << RowText(found.rows[r]) << DescribeOrigin(found.origins[r]);
    // The fixture shows what it is about: copies were there to leave out.
    const std::vector<std::string>& log = file->host.log;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("Table w: 0 deleted rows found, ") &&
               line.ends_with("old copies of live rows left out");
    }));
}

// Damaged index leaves (a freeblock chain that loops, a block that runs off its page,
// flipped bytes anywhere) cost rows at most: the search ends, and every row it lists says
// where in the file it lies.
TEST(WithoutRowidDeletedRows, DamagedFilesEndWithoutCrashOrHang) {
    TempDir dir;
    const std::string path = dir.File("damage.db");
    CreateDatabase(path,
                   "create table w(k text primary key, v integer, note text) without rowid;"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 500)"
                   " insert into w select printf('key%04d', i), i * 3, printf('%.*c', i % 90, 'n')"
                   " from c;",
                   {512});
    ExecuteSql(path, "PRAGMA secure_delete=0; delete from w where v % 4 = 0 or v > 1200;");
    const Bytes sound = ReadBytes(path);
    const size_t pages = sound.size() / 512;

    NamedCopies copies;
    for (size_t page = 2; page <= pages; ++page) {
        const size_t base = (page - 1) * 512;
        const size_t first = size_t{sound[base + 1]} << 8 | sound[base + 2];
        if (sound[base] != 10 || !first || first + 4 > 512) continue;
        Bytes looped = sound, huge = sound;
        looped[base + first] = sound[base + 1];
        looped[base + first + 1] = sound[base + 2];
        huge[base + first + 2] = huge[base + first + 3] = 0xFF;
        copies.emplace_back("page " + std::to_string(page) + " freeblock loop", std::move(looped));
        copies.emplace_back("page " + std::to_string(page) + " freeblock size", std::move(huge));
    }
    ASSERT_FALSE(copies.empty());
    AddFlippedCopies(copies, sound, 512, 40, 20261213);
    ExpectDeletedRowsEndInPlace(copies, "w", pages, 512);
}

}  // namespace
}  // namespace pw::test
