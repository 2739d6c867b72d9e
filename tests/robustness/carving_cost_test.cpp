// Free space crafted so that nearly every offset reads as the freeblock header of a long
// block: where a covered cell ends is looked up among those headers, and a lookup that
// passed over every header after the cell would make each page cost the square of its
// size. A few dozen such pages must still load at once.

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/hang_guard.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

constexpr uint32_t kPageSize = 65536;

// Every table leaf but page 1 emptied and filled, from its pointer array on, with
//   00 00 7F 00 ...
// which reads at every fourth offset as a last freeblock of 32512 bytes and three
// offsets on as one of 127, and whose zeros read as NULL values that fit any table.
size_t FillLeavesWithHeaders(Bytes& file) {
    size_t filled = 0;
    for (size_t start = kPageSize; start + kPageSize <= file.size(); start += kPageSize) {
        if (file[start] != 13) continue;
        //   0 type 13, 1-2 no freeblock, 3-4 no cells, 5-6 content from 65536, 7 no fragments
        const uint8_t header[8] = {13, 0, 0, 0, 0, 0, 0, 0};
        std::copy(std::begin(header), std::end(header), file.begin() + static_cast<long>(start));
        static constexpr uint8_t kPattern[4] = {0, 0, 0x7F, 0};
        for (size_t i = 8; i < kPageSize; ++i) file[start + i] = kPattern[(i - 8) % 4];
        ++filled;
    }
    return filled;
}

TEST(CarvingCost, FreeSpaceFullOfFreeblockHeadersIsCarvedInLinearTime) {
    TempDir dir;
    const std::string path = dir.File("headers.db");
    CreateDatabase(path,
                   "create table t(a text, b text);"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 24)"
                   " insert into t select printf('%.40000c', 'x'), i from c;",
                   {static_cast<int>(kPageSize)});
    Bytes bytes = ReadBytes(path);
    ASSERT_GE(FillLeavesWithHeaders(bytes), 20u) << "the fixture needs many leaves";
    const std::string damaged = dir.File("damaged.db");
    WriteBytes(damaged, bytes);

    HangGuard guard("carving pages full of freeblock headers", std::chrono::seconds(30));
    auto file = OpenForTest(damaged);
    ASSERT_NE(file->engine(), nullptr);
    EXPECT_TRUE(LoadTable(*file, "t").rows.empty());
    // Whatever the zeros give back, each row lies on one of the filled pages.
    const CollectingSink deleted = LoadDeletedRows(*file, "t");
    for (const RowLocator& where : deleted.locators)
        EXPECT_GT(where.page, 1u) << "a deleted row on the schema page";
}

}  // namespace
}  // namespace pw::test
