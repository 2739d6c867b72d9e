// Sorting and filtering rows by their values, on row numbers alone: SQLite's order of
// kinds, exact numbers, ties in file order, and filters that match what the grid shows.

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/row_order.h"

namespace pw::ui {
namespace {

// Rows held as values; every Read is counted, so a test sees each row read once.
class TableReader final : public RowReader {
  public:
    explicit TableReader(std::vector<std::vector<Value>> rows) : rows_(std::move(rows)) {}
    uint64_t size() const override { return rows_.size(); }
    std::span<const Value> Read(uint64_t row) override {
        ++reads;
        return rows_[row];
    }
    int reads = 0;

  private:
    std::vector<std::vector<Value>> rows_;
};

std::vector<uint32_t> Sorted(TableReader& reader, int column, bool descending) {
    const auto rows = SortRows(reader, AllRows(reader.size()), column, descending, {});
    return rows ? *rows : std::vector<uint32_t>{UINT32_MAX};
}

TEST(RowOrder, SortsAsSqliteOrdersValuesAndKeepsTiesInFileOrder) {
    TableReader reader({
        {Value::Text("b"), Value::Integer(1)},                  // 0
        {Value::Blob("\x01"), Value::Integer(2)},               // 1
        {Value::Integer(9007199254740993), Value::Integer(3)},  // 2: above 2^53
        {Value::Null(), Value::Integer(4)},                     // 3
        {Value::Real(9007199254740992.0), Value::Integer(5)},   // 4
        {Value::Text("B"), Value::Integer(6)},                  // 5
        {Value::Text("b"), Value::Integer(7)},                  // 6: ties row 0
        {Value::Integer(-3), Value::Integer(8)},                // 7
        {Value::Real(-3.5), Value::Integer(9)},                 // 8
        {Value::Text("ba"), Value::Integer(10)},                // 9
        {Value::Integer(1)},                                    // 10: short row, column 1 absent
    });
    // NULL, numbers by value (the integer above 2^53 after the real just below it), text
    // by its bytes ("B" < "b" < "ba"), blobs last.
    EXPECT_EQ(Sorted(reader, 0, false), (std::vector<uint32_t>{3, 8, 7, 10, 4, 2, 5, 0, 6, 9, 1}));
    EXPECT_EQ(reader.reads, 11);
    // Descending reverses the keys, not the ties: row 0 still before row 6.
    EXPECT_EQ(Sorted(reader, 0, true), (std::vector<uint32_t>{1, 9, 0, 6, 5, 2, 4, 10, 7, 8, 3}));
    // A row without the column sorts as NULL.
    EXPECT_EQ(Sorted(reader, 1, true).back(), 10u);
}

// The order SQLite gives values, written out plainly: kind, then exact number or bytes.
int ReferenceCompare(const Value& a, const Value& b) {
    const auto rank = [](const Value& v) {
        return v.kind == ValueKind::Null                                   ? 0
               : v.kind == ValueKind::Integer || v.kind == ValueKind::Real ? 1
               : v.kind == ValueKind::Text                                 ? 2
                                                                           : 3;
    };
    if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
    if (rank(a) == 0) return 0;
    if (rank(a) == 1) {
        const auto exact = [](const Value& v) {
            return v.kind == ValueKind::Integer ? static_cast<long double>(v.integer) : v.real;
        };
        return exact(a) < exact(b) ? -1 : exact(a) > exact(b);
    }
    const int bytes = a.bytes.compare(b.bytes);  // memcmp order, shorter first
    return bytes < 0 ? -1 : bytes > 0;
}

TEST(RowOrder, KeysOfFixedWidthOrderEveryValueExactly) {
    // Texts and blobs around the 8 and 16 bytes a key holds, with shared beginnings,
    // embedded zero bytes and bytes above 0x7F; integers beside reals at the edges of
    // what a double tells apart.
    const std::string texts[] = {
        "",
        std::string("a\0", 2),
        "a",
        "abcdefgh",
        "abcdefgh\x01",
        std::string("abcdefgh\0", 9),
        "abcdefghijklmnop",
        "abcdefghijklmnopq",
        "abcdefghijklmnop\xff",
        std::string("abcdefghijklmnop\0", 17),
        "abcdefghijklmnopqrstuvwxyz",
        "abcdefghijklmnopqrstuvwxy",
        "\xc3\xa9t\xc3\xa9",
        "zz",
    };
    std::vector<std::vector<Value>> rows;
    for (int copy = 0; copy < 2; ++copy) {
        for (const std::string& text : texts) {
            rows.push_back({Value::Text(text)});
            rows.push_back({Value::Blob(text)});
        }
        for (const int64_t integer : {INT64_MIN, INT64_MIN + 1, int64_t{-3}, int64_t{0},
                                      int64_t{9007199254740993}, INT64_MAX - 1, INT64_MAX})
            rows.push_back({Value::Integer(integer)});
        for (const double real : {-0.0, 0.0, -3.5, 9007199254740992.0, 9223372036854775808.0,
                                  -9223372036854775808.0, 1e300, -1e300})
            rows.push_back({Value::Real(real)});
        rows.push_back({Value::Null()});
    }
    TableReader reader(rows);
    // Rows given in an order of their own: equal values keep it, both ways.
    std::vector<uint32_t> given = AllRows(rows.size());
    std::reverse(given.begin(), given.end());
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending);
        std::vector<uint32_t> expected = given;
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
            const int order = ReferenceCompare(rows[a][0], rows[b][0]);
            return descending ? order > 0 : order < 0;
        });
        const auto sorted = SortRows(reader, given, 0, descending, {});
        ASSERT_TRUE(sorted);
        EXPECT_EQ(*sorted, expected);
    }
}

TEST(RowOrder, AStoppedSortOrFilterGivesNothing) {
    std::vector<std::vector<Value>> rows(10000, {Value::Integer(1)});
    TableReader reader(std::move(rows));
    std::atomic<bool> stop{true};
    std::atomic<uint64_t> position{0};
    const ExamineControl control{&stop, &position};
    EXPECT_FALSE(SortRows(reader, AllRows(reader.size()), 0, false, control));
    EXPECT_FALSE(FilterRows(reader, AllRows(reader.size()), {"1"}, control));
    EXPECT_FALSE(FindNext(reader, AllRows(reader.size()), 0, -1, {"2"}, control));
}

TEST(RowOrder, FiltersMatchWhatTheGridShows) {
    TableReader reader({
        {Value::Text("Zoë"), Value::Integer(12)},    // 0
        {Value::Text("ZOË lane"), Value::Null()},    // 1
        {Value::Text("null"), Value::Real(1.5)},     // 2
        {Value::Blob("xyz"), Value::Text("Cork")},   // 3
        {Value::Text("cork"), Value::Integer(120)},  // 4
    });
    struct Case {
        RowFilter filter;
        std::vector<uint32_t> rows;
    };
    const Case cases[] = {
        {{"zoë"}, {0, 1}},               // Unicode case folding
        {{"zoë", -1, true}, {}},         // case counts
        {{"Zoë", -1, true, true}, {0}},  // the whole value
        {{"CORK"}, {3, 4}},              // ASCII, any column
        {{"cork", 1}, {3}},              // one column only
        {{"12"}, {0, 4}},                // a number by its decimal text
        {{"12", -1, false, true}, {0}},
        {{"1.500000"}, {2}},             // a real as the grid shows it
        {{"NULL", 1, true, true}, {1}},  // a NULL reads NULL; the text 'null' too
        {{"null", 0}, {2}},
        {{"< Blob 3 bytes >", -1, false, true}, {3}},
        {{"xyz"}, {}},  // a blob's bytes are not its text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.text);
        const auto rows = FilterRows(reader, AllRows(reader.size()), c.filter, {});
        ASSERT_TRUE(rows);
        EXPECT_EQ(*rows, c.rows);
    }
    // A filter keeps the order it is given.
    const auto kept = FilterRows(reader, {4, 3, 0}, {"o"}, {});
    EXPECT_EQ(*kept, (std::vector<uint32_t>{4, 3, 0}));
}

TEST(RowOrder, FindNextGoesOnFromTheCellAfterTheCurrentOneAndWrapsOnce) {
    TableReader reader({
        {Value::Text("a x"), Value::Text("x")},  // 0
        {Value::Text("b"), Value::Text("c")},    // 1
        {Value::Text("x"), Value::Text("d")},    // 2
    });
    const std::vector<uint32_t> rows = AllRows(3);
    struct Case {
        uint64_t from;
        int fromColumn;
        uint64_t position;
        int column;
    };
    const Case cases[] = {
        {0, -1, 0, 0},  // from nowhere: the first cell
        {0, 0, 0, 1},   // the next cell of the same row
        {0, 1, 2, 0},   // the next row that matches
        {2, 0, 0, 0},   // round past the end to the top
        {1, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "," << c.fromColumn);
        const auto match = FindNext(reader, rows, c.from, c.fromColumn, {"x"}, {});
        ASSERT_TRUE(match);
        EXPECT_EQ(match->position, c.position);
        EXPECT_EQ(match->column, c.column);
    }
    EXPECT_FALSE(FindNext(reader, rows, 1, 0, {"zzz"}, {}));
    // Only one cell matches: found again from itself.
    const auto self = FindNext(reader, rows, 1, 1, {"c", 1}, {});
    ASSERT_TRUE(self);
    EXPECT_EQ(self->position, 1u);
}

}  // namespace
}  // namespace pw::ui
