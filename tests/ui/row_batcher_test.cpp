/*
 * Tests RowBatcher, which gathers the rows passed to OnRow and hands them to its callback in
 * batches. A batch goes when it reaches the given size, when the given delay has passed, or on
 * Flush. With a callback that takes RowLocations, only each row's locator travels. With one that
 * takes DisplayRow vectors, each row travels as its texts and kinds.
 */
#include "ui/row_batcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace pw::ui {
namespace {

// Only the locator is set; the values stay empty.
RowView Row(uint32_t page, uint32_t cell) {
    RowView row;
    row.where = {page, cell};
    return row;
}

TEST(RowBatcher, SendsFullBatchesThenTheRestOnFlush) {
    std::vector<uint64_t> sizes;
    RowLocations received;
    RowBatcher batcher(
        [&](RowLocations&& batch) {
            sizes.push_back(batch.size());
            received.Append(std::move(batch));
        },
        1000, std::chrono::hours(1));
    // Rows fill 100 cells per page from page 2, so row 2499 lands at page 2 + 24 = 26, cell 99.
    // With an hour's delay only the size sends: two batches of 1000, then 500 are left for Flush.
    for (uint32_t i = 0; i < 2500; ++i) batcher.OnRow(Row(2 + i / 100, i % 100));
    EXPECT_EQ(sizes, (std::vector<uint64_t>{1000, 1000}));
    batcher.Flush();
    batcher.Flush();  // nothing pending: nothing sent
    EXPECT_EQ(sizes, (std::vector<uint64_t>{1000, 1000, 500}));
    ASSERT_EQ(received.size(), 2500u);
    EXPECT_EQ(received.At(2499), (RowLocator{26, 99}));
    EXPECT_EQ(batcher.rows(), 2500u);
}

TEST(RowBatcher, ASlowLoadSendsWhatItHasOnceTheDelayHasPassed) {
    std::vector<uint64_t> sizes;
    // The million-row size is never reached, and a zero delay makes every clock read send. Of 600
    // rows, the reads at 256 and 512 send 256 each, and 88 stay pending.
    RowBatcher batcher([&](RowLocations&& batch) { sizes.push_back(batch.size()); }, 1'000'000,
                       std::chrono::milliseconds(0));
    for (uint32_t i = 0; i < 600; ++i) batcher.OnRow(Row(2, i));
    // The clock is read every 256 rows.
    EXPECT_EQ(sizes, (std::vector<uint64_t>{256, 256}));
}

TEST(RowBatcher, RowsNoLocatorNamesGoOverAsTheirDisplayRows) {
    std::vector<std::vector<DisplayRow>> batches;
    RowBatcher batcher(
        [&](std::vector<DisplayRow>&& batch) { batches.push_back(std::move(batch)); }, 2,
        std::chrono::hours(1));
    const Value values[] = {Value::Integer(7), Value::Null(), Value::Text("ann"),
                            Value::Blob("ab")};
    RowView row;
    row.values = values;
    for (int i = 0; i < 3; ++i) batcher.OnRow(row);
    batcher.Flush();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 2u);
    ASSERT_EQ(batches[1].size(), 1u);
    // A blob is shown by its length, not its bytes.
    EXPECT_EQ(batches[1][0].texts, (QStringList{"7", "NULL", "ann", "< Blob 2 bytes >"}));
    EXPECT_EQ(batches[1][0].kinds, (std::vector<ValueKind>{ValueKind::Integer, ValueKind::Null,
                                                           ValueKind::Text, ValueKind::Blob}));
}

}  // namespace
}  // namespace pw::ui
