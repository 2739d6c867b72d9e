// SQLite's varint, at every length and at each length's edges; a varint cut short by the
// end of its bytes reads as nothing.

#include "format3/varint.h"

#include <gtest/gtest.h>

#include <vector>

namespace pw::format3 {
namespace {

// The largest value of each encoded length 1..8, then 2^64 - 1 for nine bytes.
uint64_t LargestOfLength(size_t length) {
    return length == 9 ? UINT64_MAX : (uint64_t{1} << (7 * length)) - 1;
}

TEST(Varint, RoundTripsAtEveryLengthAndEdge) {
    for (size_t length = 1; length <= 9; ++length) {
        const uint64_t largest = LargestOfLength(length);
        const uint64_t smallest = length == 1 ? 0 : LargestOfLength(length - 1) + 1;
        for (uint64_t value : {smallest, smallest + 1, largest / 2 + 1, largest - 1, largest}) {
            if (value < smallest || value > largest) continue;
            uint8_t bytes[9];
            ASSERT_EQ(EncodeVarint(value, bytes), length) << value;
            EXPECT_TRUE(IsShortestVarint(bytes, length)) << value;
            uint64_t decoded = 1;
            EXPECT_EQ(DecodeVarint(bytes, length, decoded), length) << value;
            EXPECT_EQ(decoded, value);
            // One byte short: nothing is read.
            EXPECT_EQ(DecodeVarint(bytes, length - 1, decoded), 0u) << value;
            EXPECT_EQ(decoded, 0u);
        }
    }
}

TEST(Varint, KnownEncodings) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint64_t value;
        size_t used;
    } cases[] = {
        {{0x05}, 5, 1},
        {{0x81, 0x00}, 128, 2},
        {{0xFF, 0x7F}, 16383, 2},
        {std::vector<uint8_t>(9, 0xFF), UINT64_MAX, 9},
        // The ninth byte gives all eight bits, even with its top bit set.
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, 0x80, 9},
        // Bytes after the varint are not read.
        {{0x05, 0xFF, 0xFF}, 5, 1},
    };
    for (const Case& c : cases) {
        uint64_t value = 0;
        EXPECT_EQ(DecodeVarint(c.bytes.data(), c.bytes.size(), value), c.used);
        EXPECT_EQ(value, c.value);
    }
    const uint8_t padded[] = {0x80, 0x05};
    EXPECT_FALSE(IsShortestVarint(padded, 2)) << "SQLite never writes a leading 0x80";
}

TEST(Varint, ACursorReadPastTheEndFailsTheCursor) {
    const std::vector<uint8_t> bytes = {0x81, 0x00, 0x82};
    ByteCursor cursor(bytes);
    EXPECT_EQ(ReadVarint(cursor), 128u);
    EXPECT_TRUE(cursor.ok());
    EXPECT_EQ(ReadVarint(cursor), 0u);
    EXPECT_FALSE(cursor.ok());
    EXPECT_EQ(ReadVarint(cursor), 0u) << "sticky";
}

}  // namespace
}  // namespace pw::format3
