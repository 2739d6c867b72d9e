#include "core/database_search.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/memory_reader.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw {
namespace {

using test::Bytes;

TEST(DatabaseSearch, ASignatureEveryHundredBytesEndsAndIsBounded) {
    // Headers that each look worth weighing (a page size of 65536, no encoding), packed
    // as tightly as they fit, with one real database at the end.
    Bytes header(100, 0);
    const std::string signature = "SQLite format 3";
    std::copy(signature.begin(), signature.end(), header.begin());
    header[16] = 0;
    header[17] = 1;
    Bytes bytes;
    for (int i = 0; i < 200000; ++i) bytes.insert(bytes.end(), header.begin(), header.end());
    test::TempDir dir;
    test::CreateDatabase(dir.File("db"), "CREATE TABLE t(a)", {1024});
    const Bytes database = test::ReadBytes(dir.File("db"));
    const uint64_t last = bytes.size();
    bytes.insert(bytes.end(), database.begin(), database.end());

    test::MemoryReader reader(bytes);
    auto start = std::chrono::steady_clock::now();
    std::vector<FoundDatabase> found = FindEveryDatabase(reader, nullptr);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 120.0);         // a hang guard, not a speed claim
    ASSERT_EQ(found.size(), 100000u);  // the most it lists
    EXPECT_EQ(found.front().offset, 0u);
    EXPECT_EQ(found.back().offset, 99999u * 100);

    // Stop keeps what was found before it.
    int calls = 0;
    std::vector<FoundDatabase> stopped =
        FindEveryDatabase(reader, [&](uint64_t, uint64_t) { return ++calls < 1; });
    EXPECT_TRUE(stopped.empty());

    // Past the cap's reach the real database is still found when it is alone.
    test::MemoryReader tail(Bytes(bytes.begin() + static_cast<long>(last) - 300, bytes.end()));
    std::vector<FoundDatabase> one = FindEveryDatabase(tail, nullptr);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one.back().offset, 300u);
    EXPECT_EQ(one.back().pageSize, 1024);
    EXPECT_TRUE(one.back().headerSound);
}

}  // namespace
}  // namespace pw
