/*
 * Makes damaged copies of a database image and checks what loading them gives. ZeroedPage and
 * AddFlippedCopies build copies; LoadDamagedCopy writes one to a file, opens it and loads a table
 * under a hang guard, then decodes each row again from its locator and compares values.
 * ExpectFlippedCopiesKeepIntactRows and ExpectDeletedRowsEndInPlace push many copies through
 * loading and assert on the rows. Random damage comes from std::mt19937 seeded by the caller, so
 * one seed makes the same copies on every run.
 */
#include "tests/support/damaged_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "tests/support/hang_guard.h"

namespace pw::test {

// Pages count from 1: page 3 with 1024-byte pages zeros bytes 2048 to 3071; the page must lie
// inside bytes.
Bytes ZeroedPage(const Bytes& bytes, uint64_t page, uint32_t pageSize) {
    Bytes copy = bytes;
    std::fill(copy.begin() + static_cast<long>((page - 1) * pageSize),
              copy.begin() + static_cast<long>(page * pageSize), 0);
    return copy;
}

LoadedCopy LoadDamagedCopy(const TempDir& dir, const Bytes& bytes, const std::string& table) {
    std::string path = dir.File("damaged.db");
    WriteBytes(path, bytes);
    // The guard lasts until return, so opening, loading and the decoding below all fall under the
    // 30 seconds.
    HangGuard guard("loading a damaged copy", std::chrono::seconds(30));
    auto file = OpenForTest(path);
    LoadedCopy loaded;
    CollectingSink sink = LoadTable(*file, table);
    for (size_t r = 0; r < sink.rows.size(); ++r) loaded.rows.insert(sink.Key(r));
    loaded.log = file->host.log;
    RowScratch scratch;
    // Stops at once when the file has no engine; each row decoded again from its locator must
    // equal the delivered row value by value.
    for (size_t r = 0; r < sink.rows.size() && file->engine(); ++r) {
        RowView row;
        const TableInfo& info =
            file->engine()->schema().tables()[TableIndex(*file->engine(), table)];
        EXPECT_TRUE(file->engine()->DecodeRow(info, sink.locators[r], scratch, row));
        for (size_t k = 0; k < row.values.size(); ++k)
            EXPECT_EQ(OwnedValue::From(row.values[k]), sink.rows[r][k]);
    }
    return loaded;
}

void ExpectFlippedCopiesKeepIntactRows(const TempDir& dir, const Bytes& bytes,
                                       const std::string& table, uint32_t pageSize, uint32_t seed,
                                       const IntactRows& intactRows) {
    std::mt19937 random(seed);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Bytes copy = bytes;
        std::set<uint64_t> flipped;
        // Rounds 0 to 29 flip only from byte pageSize on, sparing page 1; rounds 30 to 39 may flip
        // anywhere.
        const uint64_t firstByte = round < 30 ? pageSize : 0;
        for (int k = 0; k < 12; ++k) {
            // Two draws per flip, the offset then the XOR value; with 10240 bytes and 1024-byte
            // pages the offset falls in 1024 to 10239.
            uint64_t at = firstByte + random() % (copy.size() - firstByte);
            // XOR with a value from 1 to 255 always changes the byte.
            copy[at] ^= static_cast<uint8_t>(1 + random() % 255);
            // Records the hit page numbered from 1: byte 2100 with 1024-byte pages lies on page 3.
            flipped.insert(at / pageSize + 1);
        }
        LoadedCopy loaded = LoadDamagedCopy(dir, copy, table);
        // The last ten rounds are still loaded, so they must end in time and their rows must
        // decode again.
        if (round >= 30) continue;
        for (const std::string& key : intactRows(flipped))
            ASSERT_TRUE(loaded.rows.count(key)) << "lost " << key.substr(0, 40);
    }
}

void AddFlippedCopies(NamedCopies& copies, const Bytes& bytes, uint32_t pageSize, int count,
                      uint32_t seed) {
    std::mt19937 random(seed);
    for (int copy = 0; copy < count; ++copy) {
        Bytes flipped = bytes;
        // One generator serves all copies, so copy n depends on every draw for the copies before
        // it.
        for (int flip = 0; flip < 40; ++flip)
            flipped[pageSize + random() % (flipped.size() - pageSize)] ^=
                static_cast<uint8_t>(1 + random() % 255);
        copies.emplace_back("byte flips " + std::to_string(copy), std::move(flipped));
    }
}

void ExpectDeletedRowsEndInPlace(const NamedCopies& copies, const std::string& table,
                                 size_t pageCount, uint32_t pageSize) {
    for (const auto& [name, bytes] : copies) {
        SCOPED_TRACE(name);
        HangGuard guard(name, std::chrono::seconds(30));
        auto file = OpenBytesForTest(bytes);
        for (const DeletedOrigin& origin : LoadDeletedRows(*file, table).origins) {
            EXPECT_TRUE(origin.Deleted());
            // Each reported origin must be deleted, lie on a page from 1 to pageCount, and start
            // inside its page.
            EXPECT_GE(origin.page, 1u);
            EXPECT_LE(origin.page, pageCount);
            EXPECT_LT(origin.offset, pageSize);
        }
    }
}

}  // namespace pw::test
