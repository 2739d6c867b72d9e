#include "tests/support/damaged_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "tests/support/hang_guard.h"

namespace pw::test {

Bytes ZeroedPage(const Bytes& bytes, uint64_t page, uint32_t pageSize) {
    Bytes copy = bytes;
    std::fill(copy.begin() + static_cast<long>((page - 1) * pageSize),
              copy.begin() + static_cast<long>(page * pageSize), 0);
    return copy;
}

std::set<uint64_t> FlipRandomBytes(Bytes& bytes, std::mt19937& random, uint64_t firstByte,
                                   uint32_t pageSize, int count) {
    std::set<uint64_t> pages;
    for (int k = 0; k < count; ++k) {
        uint64_t at = firstByte + random() % (bytes.size() - firstByte);
        bytes[at] ^= static_cast<uint8_t>(1 + random() % 255);
        pages.insert(at / pageSize + 1);
    }
    return pages;
}

LoadedCopy LoadDamagedCopy(const TempDir& dir, const Bytes& bytes, const std::string& table,
                           const RowKeyOf& key) {
    std::string path = dir.File("damaged.db");
    WriteBytes(path, bytes);
    HangGuard guard("loading a damaged copy", std::chrono::seconds(30));
    auto file = OpenForTest(path);
    LoadedCopy loaded;
    CollectingSink sink = LoadTable(*file, table);
    for (size_t r = 0; r < sink.rows.size(); ++r) loaded.rows.insert(key(sink, r));
    loaded.log = file->host.log;
    RowScratch scratch;
    for (size_t r = 0; r < sink.rows.size() && file->engine(); ++r) {
        RowView row;
        const TableInfo& info = file->engine()->tables[TableIndex(*file->engine(), table)];
        EXPECT_TRUE(file->engine()->DecodeRow(info, sink.locators[r], scratch, row));
        for (size_t k = 0; k < row.values.size(); ++k)
            EXPECT_EQ(OwnedValue::From(row.values[k]), sink.rows[r][k]);
    }
    return loaded;
}

}  // namespace pw::test
