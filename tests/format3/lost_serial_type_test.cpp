// The serial type of a value whose header byte a freeblock header covered, told from
// its size, its column's affinity and its bytes.

#include "format3/lost_serial_type.h"

#include <gtest/gtest.h>

#include <vector>

namespace pw::format3 {
namespace {

struct Case {
    const char* name;
    Affinity affinity;
    std::vector<uint8_t> bytes;
    std::optional<uint64_t> type;  // none: no value of this size fits the column
    bool uncertain = false;
};

TEST(LostSerialType, SmallestFormAndAffinityLeaveOneReadingOrMarkTheValue) {
    const Case cases[] = {
        // NULL, 0 and 1 take no bytes: the place is known, the value is not.
        {"nothing, integer column", Affinity::Integer, {}, 0, true},
        {"nothing, text column", Affinity::Text, {}, 0, true},
        {"one byte 13", Affinity::Integer, {13}, 1, false},
        {"one byte -1", Affinity::Numeric, {0xFF}, 1, false},
        // 0 and 1 have serial types of their own; a 2-byte 100 would have taken one byte.
        {"one byte 1 is never stored", Affinity::Integer, {1}, std::nullopt},
        {"two bytes that fit in one", Affinity::Integer, {0x00, 0x64}, std::nullopt},
        {"two bytes 300", Affinity::Integer, {0x01, 0x2C}, 2, false},
        {"three bytes -2", Affinity::Integer, {0xFF, 0xFF, 0xFE}, std::nullopt},
        {"three bytes 70000", Affinity::Integer, {0x01, 0x11, 0x70}, 3, false},
        {"six bytes 2^40", Affinity::Integer, {0x01, 0, 0, 0, 0, 0}, 5, false},
        // Eight bytes: an integer beyond 48 bits (never in a REAL column), or a real that
        // SQLite would not have stored as an integer (a whole number that fits).
        {"eight bytes 10.25", Affinity::Real, {0x40, 0x24, 0x80, 0, 0, 0, 0, 0}, 7, false},
        {"eight bytes 2.0 or 2^62, real column",
         Affinity::Real,
         {0x40, 0, 0, 0, 0, 0, 0, 0},
         std::nullopt},
        {"eight bytes 2.0 or 2^62, integer column",
         Affinity::Integer,
         {0x40, 0, 0, 0, 0, 0, 0, 0},
         6,
         false},
        {"eight bytes 2^50 as a real, real column",
         Affinity::Real,
         {0x43, 0x10, 0, 0, 0, 0, 0, 0},
         7,
         false},
        {"eight bytes either", Affinity::Integer, {0x40, 0x24, 0x80, 0, 0, 0, 0, 1}, 7, true},
        {"eight bytes whose real reading is whole",
         Affinity::Integer,
         {0x43, 0x30, 0, 0, 0, 0, 0, 1},
         6,
         false},
        // Any other size in a numeric column is a text that reads as text.
        {"text in an integer column", Affinity::Integer, {'a', 'b', 'c', 'd', 'e'}, 23, false},
        {"five control bytes", Affinity::Integer, {1, 2, 3, 4, 5}, std::nullopt},
        // A text that reads as a number would have become one; one that does not could
        // stand where an integer of its width could.
        {"'42' or 13362", Affinity::Integer, {'4', '2'}, 2, false},
        {"'n5' or 28213", Affinity::Numeric, {'n', '5'}, 17, true},
        {"a line break alone is no text", Affinity::Integer, {'\n'}, 1, false},
        {"text", Affinity::Text, {'o', '1', '3'}, 19, false},
        {"text of 60 bytes", Affinity::Text, std::vector<uint8_t>(60, 'x'), 133, false},
        {"not text in a text column", Affinity::Text, {0x00, 0x12}, std::nullopt},
        // A column without a type: every kind the bytes could be is a reading.
        {"untyped text", Affinity::Blob, {'a', 'b', 'c', 'd', 'e'}, 23, false},
        {"untyped two bytes", Affinity::Blob, {0x01, 0x2C}, 2, false},
        {"untyped two bytes or text", Affinity::Blob, {'a', 'b'}, 17, true},
        {"untyped bytes only a blob could be", Affinity::Blob, {0x00, 0x01, 0x02}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<LostSerialType> lost =
            LostSerialTypeOf(c.affinity, c.bytes, TextEncoding::Utf8);
        ASSERT_EQ(lost.has_value(), c.type.has_value());
        if (!lost) continue;
        EXPECT_EQ(lost->type, *c.type);
        EXPECT_EQ(lost->uncertain, c.uncertain);
    }
}

// Numbers of a record whose header was read whole are held to the same rules: bytes that
// were never a record seldom follow them.
TEST(LostSerialType, NumbersAreStoredAsSqliteStoresThem) {
    const struct {
        const char* name;
        uint64_t type;
        std::vector<uint8_t> bytes;
        Affinity affinity;
        bool stored;
    } cases[] = {
        {"1 in one byte (older files)", 1, {1}, Affinity::Integer, true},
        {"100 in two bytes", 2, {0, 100}, Affinity::Integer, false},
        {"-129 in two bytes", 2, {0xFF, 0x7F}, Affinity::Integer, true},
        {"2^62 in a REAL column", 6, {0x40, 0, 0, 0, 0, 0, 0, 0}, Affinity::Real, false},
        {"227.0 in a REAL column", 7, {0x40, 0x6C, 0x60, 0, 0, 0, 0, 0}, Affinity::Real, false},
        {"227.0 in a column without a type",
         7,
         {0x40, 0x6C, 0x60, 0, 0, 0, 0, 0},
         Affinity::Blob,
         true},
        {"2^50 as a real in a REAL column",
         7,
         {0x43, 0x10, 0, 0, 0, 0, 0, 0},
         Affinity::Real,
         true},
        {"NaN", 7, {0x7F, 0xF8, 0, 0, 0, 0, 0, 0}, Affinity::Real, false},
        {"a text", 19, {'a', 'b', 'c'}, Affinity::Integer, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoredAsSqliteWould(c.type, c.bytes, c.affinity), c.stored) << c.name;
}

TEST(LostSerialType, TextIsJudgedInTheFilesEncoding) {
    const std::vector<uint8_t> le = {'a', 0, 'b', 0};
    const std::vector<uint8_t> unpaired = {0x00, 0xD8, 'a', 0};
    EXPECT_EQ(LostSerialTypeOf(Affinity::Text, le, TextEncoding::Utf16le)->type, 21u);
    const std::vector<uint8_t> be = {0, 'a', 0, 'b'};
    EXPECT_EQ(LostSerialTypeOf(Affinity::Text, be, TextEncoding::Utf16be)->type, 21u);
    EXPECT_FALSE(LostSerialTypeOf(Affinity::Text, le, TextEncoding::Utf8));
    EXPECT_FALSE(LostSerialTypeOf(Affinity::Text, unpaired, TextEncoding::Utf16le));
}

}  // namespace
}  // namespace pw::format3
