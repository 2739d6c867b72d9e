#include "ui/row_order.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <numeric>

#include "ui/value_display.h"

namespace pw::ui {
namespace {

// Rows between two looks at the stop flag and two progress reports.
constexpr uint64_t kRowsPerCheck = 4096;

bool Check(const ExamineControl& control, uint64_t done) {
    if (done % kRowsPerCheck) return true;
    if (control.position) control.position->store(done, std::memory_order_relaxed);
    return !control.Stopped();
}

// One row's sort key, 24 bytes whatever its value, so that sorting moves no value's
// bytes and ten million keys fit in a few hundred megabytes.
//
//   kind    head                              tail
//   NULL    0                                 0
//   number  the value as a double, in an      how far an integer lies from that
//           order-preserving unsigned form    double (2^53 + 1 is one above 2^53)
//   text,   bytes 0-7, big-endian, zero-      bytes 8-15 the same way while the value
//   blob    padded                            has at most 16; else where its bytes
//                                             from 8 on lie in the arena
//
// Equal keys fall back on position, the row's place in the rows given, so an unstable
// sort keeps the order they came in.
struct SortKey {
    uint64_t head = 0;
    uint64_t tail = 0;
    uint32_t position = 0;
    uint32_t rankAndLength = 0;  // rank in the top two bits; a text's or blob's length below

    static constexpr uint32_t kLengthMask = (1u << 30) - 1;
    uint32_t rank() const { return rankAndLength >> 30; }
    uint32_t length() const { return rankAndLength & kLengthMask; }
};
static_assert(sizeof(SortKey) == 24);

// Values of at most this many bytes lie in the key itself.
constexpr uint32_t kInlineBytes = 16;

uint32_t Rank(ValueKind kind) {
    switch (kind) {
        case ValueKind::Null:
            return 0;
        case ValueKind::Integer:
        case ValueKind::Real:
            return 1;
        case ValueKind::Text:
            return 2;
        case ValueKind::Blob:
            return 3;
    }
    return 0;
}

// The bits of a double turned so that unsigned order is numeric order: negatives
// flipped whole, positives with the sign bit set.
uint64_t OrderedBits(double value) {
    if (value == 0) value = 0;  // -0 and +0 are the same number
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits & (uint64_t{1} << 63) ? ~bits : bits | (uint64_t{1} << 63);
}

// Up to eight bytes from at as a big-endian number, zero-padded.
uint64_t BigEndian(std::string_view bytes, size_t at) {
    uint64_t word = 0;
    for (size_t i = 0; i < 8; ++i)
        word = word << 8 | (at + i < bytes.size() ? static_cast<uint8_t>(bytes[at + i]) : 0);
    return word;
}

// An integer's key is its nearest double and the exact distance from it (a few units
// at most: doubles are 2^11 apart near 2^63), so integers and reals compare exactly.
void NumberKey(const Value& value, SortKey& key) {
    if (value.kind == ValueKind::Real) {
        key.head = OrderedBits(value.real);
        key.tail = uint64_t{1} << 32;
        return;
    }
    const auto nearest = static_cast<double>(value.integer);
    key.head = OrderedBits(nearest);
    // The largest integers round up to 2^63, one past what int64_t holds.
    const int64_t distance = nearest >= 0x1p63 ? value.integer - INT64_MAX - 1
                                               : value.integer - static_cast<int64_t>(nearest);
    key.tail = (uint64_t{1} << 32) + static_cast<uint64_t>(distance);
}

SortKey KeyOf(uint32_t position, const Value* value, std::string& arena) {
    SortKey key;
    key.position = position;
    if (!value) return key;
    const uint32_t rank = Rank(value->kind);
    key.rankAndLength = rank << 30;
    if (rank == 1) NumberKey(*value, key);
    if (rank < 2) return key;
    // Lengths beyond 2^30 (past SQLite's own limit) sort by that much of their bytes.
    const std::string_view bytes = value->bytes.substr(0, SortKey::kLengthMask);
    key.rankAndLength |= static_cast<uint32_t>(bytes.size());
    key.head = BigEndian(bytes, 0);
    if (bytes.size() <= kInlineBytes) {
        key.tail = BigEndian(bytes, 8);
    } else {
        key.tail = arena.size();
        arena.append(bytes.substr(8));
    }
    return key;
}

// The bytes of a text or blob from byte 8 on; a value held in its key is written out
// into room.
std::string_view BytesAfterHead(const SortKey& key, const std::string& arena, char (&room)[8]) {
    if (key.length() <= 8) return {};
    const size_t count = key.length() - 8;
    if (key.length() > kInlineBytes) return std::string_view(arena).substr(key.tail, count);
    for (size_t i = 0; i < 8; ++i) room[i] = static_cast<char>(key.tail >> (56 - 8 * i));
    return {room, count};
}

// Bytes as memcmp orders them, the shorter first where one begins the other.
int CompareBytes(const SortKey& a, const SortKey& b, const std::string& arena) {
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    if (a.length() <= kInlineBytes && b.length() <= kInlineBytes && a.tail != b.tail)
        return a.tail < b.tail ? -1 : 1;
    if (a.length() > kInlineBytes || b.length() > kInlineBytes) {
        char roomA[8], roomB[8];
        const std::string_view x = BytesAfterHead(a, arena, roomA);
        const std::string_view y = BytesAfterHead(b, arena, roomB);
        const int bytes = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
        if (bytes) return bytes < 0 ? -1 : 1;
    }
    return a.length() < b.length() ? -1 : a.length() > b.length();
}

// The order of two keys' values, not yet of their positions.
int Compare(const SortKey& a, const SortKey& b, const std::string& arena) {
    if (a.rank() != b.rank()) return a.rank() < b.rank() ? -1 : 1;
    if (a.rank() >= 2) return CompareBytes(a, b, arena);
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    return a.tail < b.tail ? -1 : a.tail > b.tail;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool AsciiEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool AsciiContains(std::string_view text, std::string_view needle) {
    const auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                   [](char x, char y) { return Lower(x) == Lower(y); });
    return found != text.end() || needle.empty();
}

// The match of the value of column, through its text as shown (kept in scratch).
bool ValueMatches(const Value& value, size_t column, const RowFilter& filter,
                  std::string& scratch) {
    if (value.kind == ValueKind::Text) return TextMatches(value.bytes, filter);
    scratch.clear();
    AppendShownText(scratch, value,
                    column < filter.showAs.size() ? filter.showAs[column] : TimeScale::Stored);
    return TextMatches(scratch, filter);
}

// The first column of values at or after first that matches, or -1.
int MatchingColumn(std::span<const Value> values, int first, const RowFilter& filter,
                   std::string& scratch) {
    if (filter.column >= 0) {
        const auto column = static_cast<size_t>(filter.column);
        return filter.column >= first && column < values.size() &&
                       ValueMatches(values[column], column, filter, scratch)
                   ? filter.column
                   : -1;
    }
    for (size_t column = static_cast<size_t>(std::max(first, 0)); column < values.size(); ++column)
        if (ValueMatches(values[column], column, filter, scratch)) return static_cast<int>(column);
    return -1;
}

}  // namespace

bool TextMatches(std::string_view text, const RowFilter& filter) {
    const std::string_view needle = filter.text;
    if (filter.caseSensitive)
        return filter.wholeValue ? text == needle : text.find(needle) != std::string_view::npos;
    // An ASCII needle matches only ASCII bytes, whose case folds alone; any other needle
    // goes through Unicode case folding.
    if (IsAscii(needle))
        return filter.wholeValue ? AsciiEqual(text, needle) : AsciiContains(text, needle);
    const QString hay = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QString sought = QString::fromUtf8(needle.data(), static_cast<qsizetype>(needle.size()));
    return filter.wholeValue ? hay.compare(sought, Qt::CaseInsensitive) == 0
                             : hay.contains(sought, Qt::CaseInsensitive);
}

std::vector<uint32_t> AllRows(uint64_t count) {
    std::vector<uint32_t> rows(static_cast<size_t>(std::min<uint64_t>(count, UINT32_MAX)));
    std::iota(rows.begin(), rows.end(), 0u);
    return rows;
}

std::optional<std::vector<uint32_t>> SortRows(RowReader& reader, const std::vector<uint32_t>& rows,
                                              int column, bool descending,
                                              const ExamineControl& control) {
    std::vector<SortKey> keys;
    keys.reserve(rows.size());
    std::string arena;
    const auto at = static_cast<size_t>(column);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!Check(control, i)) return std::nullopt;
        const std::span<const Value> values = reader.Read(rows[i]);
        keys.push_back(KeyOf(static_cast<uint32_t>(i),
                             column >= 0 && at < values.size() ? &values[at] : nullptr, arena));
    }
    if (control.Stopped()) return std::nullopt;
    // Descending turns the values' order round, never the positions' of equal values.
    std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        const int order = Compare(a, b, arena);
        if (order != 0) return descending ? order > 0 : order < 0;
        return a.position < b.position;
    });
    std::vector<uint32_t> sorted;
    sorted.reserve(keys.size());
    for (const SortKey& key : keys) sorted.push_back(rows[key.position]);
    return sorted;
}

std::optional<std::vector<uint32_t>> FilterRows(RowReader& reader,
                                                const std::vector<uint32_t>& rows,
                                                const RowFilter& filter,
                                                const ExamineControl& control) {
    std::vector<uint32_t> kept;
    std::string scratch;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!Check(control, i)) return std::nullopt;
        if (MatchingColumn(reader.Read(rows[i]), 0, filter, scratch) >= 0) kept.push_back(rows[i]);
    }
    if (control.Stopped()) return std::nullopt;
    return kept;
}

std::optional<Match> FindNext(RowReader& reader, const std::vector<uint32_t>& rows, uint64_t from,
                              int fromColumn, const RowFilter& filter,
                              const ExamineControl& control) {
    if (rows.empty()) return std::nullopt;
    std::string scratch;
    from = std::min<uint64_t>(from, rows.size() - 1);
    // Every row once, from the starting row round to it again: its cells after the
    // starting one first, the cells before it last.
    for (uint64_t step = 0; step <= rows.size(); ++step) {
        if (!Check(control, step)) return std::nullopt;
        const uint64_t position = (from + step) % rows.size();
        const int first = step == 0 ? fromColumn + 1 : 0;
        const int column = MatchingColumn(reader.Read(rows[position]), first, filter, scratch);
        if (column >= 0) return Match{position, column};
    }
    return std::nullopt;
}

}  // namespace pw::ui
