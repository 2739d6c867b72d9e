#include "ui/row_locations.h"

#include <gtest/gtest.h>

#include <vector>

namespace pw::ui {
namespace {

std::vector<RowLocator> All(const RowLocations& rows) {
    std::vector<RowLocator> all;
    for (uint64_t i = 0; i < rows.size(); ++i) all.push_back(rows.At(i));
    return all;
}

TEST(RowLocations, GivesBackEveryLocatorInOrder) {
    // Consecutive cells of a page, a page that starts again at cell 0, a skipped
    // (damaged) cell, byte offsets as format 2 names cells, a page seen twice, and the
    // cells of an index b-tree's interior page (4) each between two of its leaves.
    const std::vector<RowLocator> rows = {
        {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 1}, {3, 3}, {3, 4}, {7, 1000}, {7, 940}, {7, 871},
        {8, 5}, {2, 3}, {2, 4}, {5, 0}, {5, 1}, {4, 0}, {6, 0}, {6, 1},    {4, 1},   {9, 0},
    };
    RowLocations store;
    for (RowLocator where : rows) store.Append(where);
    EXPECT_EQ(store.size(), rows.size());
    EXPECT_EQ(All(store), rows);
    // Runs: page 2 (0-2), page 3 (0-1), page 3 (3-4), page 7 listed, page 8, page 2 (3-4),
    // page 5, page 4 (0), page 6, page 4 (1), page 9.
    EXPECT_EQ(store.RunCount(), 11u);
}

TEST(RowLocations, BatchesJoinBehindEachOtherAndLeaveTheBatchEmpty) {
    RowLocations store, first, second;
    std::vector<RowLocator> expected;
    for (uint32_t cell = 0; cell < 10; ++cell) {
        first.Append({4, cell});
        expected.push_back({4, cell});
    }
    for (uint32_t cell : {500u, 300u, 100u}) {
        second.Append({9, cell});
        expected.push_back({9, cell});
    }
    store.Append(std::move(first));
    store.Append(std::move(second));
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(All(store), expected);
    store.Clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.At(0), (RowLocator{}));
}

TEST(RowLocations, ATableOfAMillionRowsCostsLessThanAByteARow) {
    // 1,000,000 rows on pages of 90 rows, as a b-tree of a plain table stores them.
    RowLocations store;
    const uint64_t total = 1'000'000;
    for (uint64_t row = 0; row < total; ++row)
        store.Append({static_cast<uint32_t>(2 + row / 90), static_cast<uint32_t>(row % 90)});
    EXPECT_EQ(store.size(), total);
    EXPECT_LT(store.MemoryBytes(), total);
    EXPECT_EQ(store.At(total - 1), (RowLocator{2 + 999'999 / 90, 999'999 % 90}));
    EXPECT_EQ(store.At(90 * 500 + 7), (RowLocator{502, 7}));
}

}  // namespace
}  // namespace pw::ui
