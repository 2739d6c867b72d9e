// The freelist as SQLite leaves it, and lists whose links were damaged.

#include <gtest/gtest.h>

#include <set>

#include "core/freelist.h"
#include "format3/sqlite_ver3.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// A 512-byte-page file whose freelist spans several trunk pages (126 leaves each).
std::string FileWithLongFreelist(const TempDir& dir) {
    // The file uses 512-byte pages and gets 3000 rows of about 120 hex characters each; deleting
    // every row above 200 leaves enough free pages that the freelist needs several trunks.
    std::string path = dir.File("free.db");
    CreateDatabase(path,
                   "create table t(a, b);"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000)"
                   " insert into t select i, hex(randomblob(60)) from c;",
                   {512});
    ExecuteSql(path, "delete from t where a > 200;");
    return path;
}

void PutU32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

TEST(Freelist, ListsEveryFreePageOnceAcrossTrunks) {
    TempDir dir;
    std::string path = FileWithLongFreelist(dir);
    // SQLite's own count of free pages is the reference that both the header field and the walk
    // are checked against.
    const auto expected = std::stoul(QueryColumn(path, "pragma freelist_count")[0]);
    ASSERT_GT(expected, 300u);

    auto file = OpenForTest(path);
    auto& engine = static_cast<format3::sqlite_ver3&>(*file->engine());
    EXPECT_EQ(engine.fileHeader.freelistPages, expected);
    std::vector<uint32_t> list =
        ReadFreelist(engine.Pages(), engine.fileHeader.firstFreelistTrunk, engine.UsableSize());
    EXPECT_EQ(list.size(), expected);
    // The set is as large as the list only when no page appears twice.
    EXPECT_EQ(std::set<uint32_t>(list.begin(), list.end()).size(), expected);
    for (uint32_t page : list) EXPECT_LE(page, engine.Pages().pageCount());
}

TEST(Freelist, DamagedLinksEndTheList) {
    TempDir dir;
    const Bytes sound = ReadBytes(FileWithLongFreelist(dir));
    const uint32_t firstTrunk =
        (uint32_t{sound[32]} << 24) | (sound[33] << 16) | (sound[34] << 8) | sound[35];
    // Pages count from 1, so trunk 3 would start at byte 1024.
    const size_t trunkOffset = (firstTrunk - 1) * 512;

    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"a trunk that links to itself", trunkOffset, firstTrunk},
        {"a leaf count far past the page", trunkOffset + 4, 0xFFFFFFFF},
        {"a next trunk past the file", trunkOffset, 0x7FFFFFFF},
        {"a first trunk past the file", 32, 0x00FFFFFF},
    };
    // In a trunk page, bytes 0 to 3 name the next trunk and bytes 4 to 7 give the leaf count, so
    // each case overwrites one of these links.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy of the sound bytes, so no two damages combine.
        Bytes damaged = sound;
        PutU32(damaged, c.offset, c.value);
        auto file = OpenBytesForTest(damaged);
        auto& engine = static_cast<format3::sqlite_ver3&>(*file->engine());
        std::vector<uint32_t> list =
            ReadFreelist(engine.Pages(), engine.fileHeader.firstFreelistTrunk, engine.UsableSize());
        EXPECT_LE(list.size(), engine.Pages().pageCount());
        for (uint32_t page : list) EXPECT_TRUE(engine.Pages().Contains(page));
    }
}

}  // namespace
}  // namespace pw::test
