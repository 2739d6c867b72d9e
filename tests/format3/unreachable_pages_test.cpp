// Deleted rows on pages that neither a tree nor the freelist holds. A leaf freed by
// deletes goes to the freelist as it stood, its old rows in its bytes. When the freelist's
// trunk is lost and the page's own header is damaged too (its cell count cleared), no list
// or cell pointer names those rows any more, yet the bytes still hold them.

#include <gtest/gtest.h>

#include <map>

#include "core/deleted_origin.h"
#include "format3/sqlite_ver3.h"
#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

constexpr size_t kPage = 1024;

uint32_t GetU32(const Bytes& bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
           uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}
void PutU32(Bytes& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Clears the header's first trunk page and page count (offsets 32 and 36), and the cell
// count (page offset 3) of every leaf the lost trunks listed.
void LoseFreelist(Bytes& bytes) {
    for (uint32_t trunk = GetU32(bytes, 32); trunk != 0;) {
        const size_t at = (trunk - 1) * kPage;
        for (uint32_t i = 0; i < GetU32(bytes, at + 4); ++i) {
            const size_t leaf = (GetU32(bytes, at + 8 + 4 * i) - 1) * kPage;
            bytes[leaf + 3] = 0;
            bytes[leaf + 4] = 0;
        }
        trunk = GetU32(bytes, at);
    }
    PutU32(bytes, 32, 0);
    PutU32(bytes, 36, 0);
}

std::string Text(const OwnedRow& row, size_t from) {
    std::string text;
    for (size_t i = from; i < row.size(); ++i) text += Describe(row[i]) + "; ";
    return text;
}

// The rows of t deleted by deletes, by their values past the rowid alias, and what a
// search of the file after lose(bytes) finds: each row found must be one of them.
struct Outcome {
    size_t deleted = 0;
    std::map<FreeSpace, size_t> found;
    size_t falseRows = 0;
};

template <class Lose>
Outcome DeleteAndLose(const TempDir& dir, const std::string& script, const std::string& deletes,
                      Lose&& lose) {
    const std::string path = dir.File("unreachable.db");
    DatabaseOptions options;
    options.pageSize = kPage;
    CreateDatabase(path, script, options);
    std::multiset<std::string> before;
    for (const OwnedRow& row : QueryRows(path, "select * from t")) before.insert(Text(row, 1));
    ExecuteSql(path, "PRAGMA secure_delete=0;" + deletes);
    std::multiset<std::string> deleted = before;
    for (const OwnedRow& row : QueryRows(path, "select * from t"))
        deleted.erase(deleted.find(Text(row, 1)));
    Bytes bytes = ReadBytes(path);
    lose(bytes);
    WriteBytes(path, bytes);

    Outcome outcome;
    outcome.deleted = deleted.size();
    auto file = OpenForTest(path);
    for (const OwnedRow& row : LoadDeletedRows(*file, "t").rows) {
        auto at = deleted.find(Text(row, 1));
        if (at == deleted.end()) {
            ++outcome.falseRows;
            ADD_FAILURE() << "not a deleted row: " << Text(row, 0);
            continue;
        }
        deleted.erase(at);
    }
    for (const DeletedOrigin& origin : LoadDeletedRows(*file, "t").origins)
        ++outcome.found[origin.space];
    return outcome;
}

const char* const kTable =
    "create table t(id integer primary key, name text, qty integer);"
    "with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000)"
    " insert into t select i, printf('name %d', i), i % 1000 from c;";

TEST(UnreachablePages, LeavesOffALostFreelistWithDamagedHeadersStillGiveTheirRows) {
    TempDir dir;
    const Outcome lost =
        DeleteAndLose(dir, kTable, "delete from t where id between 400 and 2600;", LoseFreelist);
    EXPECT_EQ(lost.falseRows, 0u);
    EXPECT_EQ(lost.found.count(FreeSpace::FreelistPage), 0u);
    // Most of the rows deleted stood on the leaves freed.
    EXPECT_GT(lost.found.at(FreeSpace::UnreachablePage), lost.deleted * 9 / 10);

    const Outcome kept =
        DeleteAndLose(dir, kTable, "delete from t where id between 400 and 2600;", [](Bytes&) {});
    EXPECT_EQ(kept.found.count(FreeSpace::UnreachablePage), 0u);
    // All but what the lost trunks themselves held.
    EXPECT_GT(lost.found.at(FreeSpace::UnreachablePage),
              kept.found.at(FreeSpace::FreelistPage) * 95 / 100);
}

TEST(UnreachablePages, OriginNamesThePage) {
    DeletedOrigin origin;
    origin.space = FreeSpace::UnreachablePage;
    origin.page = 31;
    origin.offset = 96;
    origin.rowidKnown = true;
    EXPECT_EQ(DescribeOrigin(origin), "unreachable page 31 offset 96, whole header");
    origin.space = FreeSpace::FreelistPage;
    EXPECT_EQ(DescribeOrigin(origin), "page 31 offset 96 freelist, whole header");
}

}  // namespace
}  // namespace pw::test
