// The byte cursor is the one place that checks bounds for every page, cell and payload
// reader: a read that would pass the end must fail without touching memory, and every
// read after it must fail too.

#include "core/byte_cursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace pw {
namespace {

const std::vector<uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(ByteCursor, ReadsEveryWidthInBothByteOrders) {
    ByteCursor cursor(kBytes);
    EXPECT_EQ(cursor.U8(), 0x01);
    EXPECT_EQ(cursor.U16BE(), 0x0203);
    EXPECT_EQ(cursor.U24BE(), 0x040506u);
    EXPECT_EQ(cursor.U16LE(), 0x0807);
    EXPECT_EQ(cursor.remaining(), 1u);
    EXPECT_TRUE(cursor.ok());

    ByteCursor little(kBytes);
    EXPECT_EQ(little.U32LE(), 0x04030201u);
    EXPECT_EQ(little.U32BE(), 0x05060708u);
    for (size_t width = 1; width <= 8; ++width) {
        ByteCursor wide(kBytes);
        uint64_t expected = 0;
        for (size_t i = 0; i < width; ++i) expected = expected << 8 | kBytes[i];
        EXPECT_EQ(wide.BigEndian(width), expected) << width;
        EXPECT_EQ(wide.position(), width);
    }
}

// For each width, a read that starts so that it needs one byte more than is left.
TEST(ByteCursor, AReadPastTheEndFailsAtEveryWidthAndStaysFailed) {
    const std::vector<uint8_t> bytes(16, 0xAB);
    for (size_t width = 1; width <= 8; ++width) {
        ByteCursor cursor(std::span<const uint8_t>(bytes).first(3 + width - 1), 3);
        EXPECT_EQ(cursor.BigEndian(width), 0u) << width;
        EXPECT_FALSE(cursor.ok()) << width;
        EXPECT_EQ(cursor.position(), 3u) << "a failed read does not move the cursor";
        EXPECT_EQ(cursor.remaining(), 0u);
        // Sticky: even a read that would fit fails now.
        EXPECT_EQ(cursor.U8(), 0);
        EXPECT_TRUE(cursor.Bytes(0).empty());
        EXPECT_TRUE(cursor.BytesUpTo(1).empty());
        EXPECT_FALSE(cursor.ok());
    }
}

TEST(ByteCursor, ViewsSkipsAndSeeksAreBoundedLikeReads) {
    ByteCursor cursor(kBytes);
    EXPECT_EQ(cursor.Bytes(4).size(), 4u);
    EXPECT_EQ(cursor.BytesUpTo(100).size(), 5u) << "up to: what is there, not a failure";
    EXPECT_TRUE(cursor.ok());
    EXPECT_EQ(cursor.remaining(), 0u);

    ByteCursor skip(kBytes);
    skip.Skip(9);
    EXPECT_TRUE(skip.ok());
    skip.Skip(1);
    EXPECT_FALSE(skip.ok());

    ByteCursor seek(kBytes);
    seek.Seek(9);
    EXPECT_TRUE(seek.ok()) << "the end itself is a valid position";
    seek.Seek(10);
    EXPECT_FALSE(seek.ok());
    seek.Seek(0);
    EXPECT_FALSE(seek.ok()) << "a seek does not clear the error";

    // A huge count must not wrap around the bounds check.
    ByteCursor huge(kBytes, 4);
    EXPECT_TRUE(huge.Bytes(SIZE_MAX).empty());
    EXPECT_FALSE(huge.ok());

    EXPECT_FALSE(ByteCursor(kBytes, 10).ok()) << "a start past the end";
    ByteCursor empty;
    EXPECT_EQ(empty.U8(), 0);
    EXPECT_FALSE(empty.ok());
}

}  // namespace
}  // namespace pw
