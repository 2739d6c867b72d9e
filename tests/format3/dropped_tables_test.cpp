// Dropped tables: the statement from the schema's free space, the rows from the
// freelist, and nothing of them mixed into the tables the file still has.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "format3/sqlite_ver3.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// The tree's table labels, without the blanks the tree keeps before a name.
std::set<std::string> TableLabels(OpenedForTest& file) {
    std::set<std::string> labels;
    for (TreeItem item : file.host.tree.Children(file.host.GroupItem(ObjectKind::Table))) {
        const std::string& text = file.host.tree.Find(item)->text;
        labels.insert(text.substr(std::min(text.find_first_not_of(' '), text.size())));
    }
    return labels;
}

std::string RowKey(const OwnedRow& row) {
    std::string key;
    for (const OwnedValue& value : row) key += Describe(value) + "; ";
    return key;
}

// gone is dropped; rows added afterwards take some of its freed pages. Every row that
// comes back is one gone held, the live tables keep only their own, and the rebuilt
// database has its rows under gone_deleted and no table gone.
TEST(DroppedTables, ComeBackMarkedWithTheirRowsFromTheFreelist) {
    TempDir dir;
    const std::string path = dir.File("dropped.db");
    CreateDatabase(path,
                   "create table keep(a text, n integer);"
                   "insert into keep values ('kept', 1);"
                   "create table gone(id integer primary key, label text, score real);"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 900)"
                   " insert into gone select i, printf('label %d', i), i * 1.5 from c;"
                   "create table renamed_from(x integer, y text);"
                   "insert into renamed_from values (1, 'y');",
                   {1024});
    std::set<std::string> goneRows;
    for (OwnedRow& row : QueryRows(path, "select null, label, score from gone"))
        goneRows.insert(RowKey(row));
    // The rename comes first: a new schema record would take the dropped one's space.
    ExecuteSql(path,
               "PRAGMA secure_delete=0; alter table renamed_from rename to renamed;"
               "drop table gone;"
               "with recursive c(i) as (select 1 union all select i + 1 from c where i < 300)"
               " insert into keep select printf('later %d', i), i from c;");

    auto file = OpenForTest(path);
    ASSERT_TRUE(file->scanned);
    // A renamed table is still there: its old record in free space is not a dropped one.
    EXPECT_EQ(TableLabels(*file), (std::set<std::string>{"keep", "gone (dropped)", "renamed"}));
    EXPECT_TRUE(LoadTable(*file, "gone").rows.empty());

    const CollectingSink deleted = LoadDeletedRows(*file, "gone");
    std::set<std::string> found;
    for (const OwnedRow& row : deleted.rows) {
        OwnedRow shown = row;
        shown[0] = OwnedValue();  // the rowid alias, when the rowid survived
        EXPECT_TRUE(goneRows.count(RowKey(shown))) << "not a row of gone: " << RowKey(row);
        EXPECT_TRUE(found.insert(RowKey(shown)).second) << "twice: " << RowKey(row);
    }
    // The rows added to keep took a few of the freed pages; the rest still stand.
    EXPECT_GT(found.size(), 700u);
    for (const char* live : {"keep", "renamed"})
        EXPECT_TRUE(LoadDeletedRows(*file, live).rows.empty()) << live;

    const std::string output = dir.File("rebuilt.db");
    ASSERT_TRUE(Repair(*file, output, true));
    EXPECT_TRUE(QueryColumn(output, "select name from sqlite_master where name = 'gone'").empty());
    EXPECT_EQ(QueryColumn(output, "select count(*) from gone_deleted"),
              std::vector<std::string>{std::to_string(found.size())});
}

// The statement in free space is read in the file's encoding, whichever it is.
TEST(DroppedTables, TheStatementIsFoundInEveryTextEncoding) {
    for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
        TempDir dir;
        const std::string path = dir.File("dropped.db");
        CreateDatabase(path,
                       "create table keep(a text);"
                       "create table gone(id integer primary key, label text);"
                       "insert into gone values (1, 'one');",
                       {1024, encoding});
        ExecuteSql(path, "PRAGMA secure_delete=0; drop table gone;");
        auto file = OpenForTest(path);
        ASSERT_TRUE(file->scanned) << encoding;
        EXPECT_EQ(TableLabels(*file), (std::set<std::string>{"keep", "gone (dropped)"}))
            << encoding;
    }
}

// A WITHOUT ROWID table's pages are index b-tree pages; on the freelist their cells are
// whole, key columns first, and come back in the table's column order.
TEST(DroppedTables, AWithoutRowidTableComesBackFromItsIndexPages) {
    TempDir dir;
    const std::string path = dir.File("dropped.db");
    CreateDatabase(path,
                   "create table keep(a text, n integer); insert into keep values ('kept', 1);"
                   "create table gone(note text, v integer, k text primary key) without rowid;"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 900)"
                   " insert into gone select 'note ' || i, i * 3, printf('key%04d', i) from c;");
    std::set<std::string> goneRows;
    for (OwnedRow& row : QueryRows(path, "select * from gone")) goneRows.insert(RowKey(row));
    ExecuteSql(path, "PRAGMA secure_delete=0; drop table gone;");

    auto file = OpenForTest(path);
    ASSERT_TRUE(file->scanned);
    EXPECT_EQ(TableLabels(*file), (std::set<std::string>{"keep", "gone (dropped)"}));
    std::set<std::string> found;
    for (const OwnedRow& row : LoadDeletedRows(*file, "gone").rows) {
        EXPECT_TRUE(goneRows.count(RowKey(row))) << "not a row of gone: " << RowKey(row);
        EXPECT_TRUE(found.insert(RowKey(row)).second) << "twice: " << RowKey(row);
    }
    EXPECT_GT(found.size(), 850u);
    EXPECT_TRUE(LoadDeletedRows(*file, "keep").rows.empty());
}

}  // namespace
}  // namespace pw::test
