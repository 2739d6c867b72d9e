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

// One row's sort key. Text and blob bytes lie in an arena, named by offset and length,
// so a key costs 32 bytes however long its value.
struct SortKey {
    uint32_t row = 0;
    uint8_t rank = 0;  // 0 NULL, 1 number, 2 text, 3 blob
    bool integer = false;
    uint32_t length = 0;
    union {
        int64_t whole;
        double real;
        uint64_t offset;
    };
};

uint8_t Rank(ValueKind kind) {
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

SortKey KeyOf(uint32_t row, const Value* value, std::string& arena) {
    SortKey key;
    key.row = row;
    key.whole = 0;
    if (!value) return key;
    key.rank = Rank(value->kind);
    if (value->kind == ValueKind::Integer) {
        key.integer = true;
        key.whole = value->integer;
    } else if (value->kind == ValueKind::Real) {
        key.real = value->real;
    } else if (key.rank >= 2) {
        key.offset = arena.size();
        key.length = static_cast<uint32_t>(std::min<size_t>(value->bytes.size(), UINT32_MAX));
        arena.append(value->bytes.data(), key.length);
    }
    return key;
}

// An integer and a real compare by value; long double holds every int64 exactly.
int CompareNumbers(const SortKey& a, const SortKey& b) {
    if (a.integer && b.integer) return a.whole < b.whole ? -1 : a.whole > b.whole;
    const long double x = a.integer ? static_cast<long double>(a.whole) : a.real;
    const long double y = b.integer ? static_cast<long double>(b.whole) : b.real;
    return x < y ? -1 : x > y;
}

int Compare(const SortKey& a, const SortKey& b, const std::string& arena) {
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    if (a.rank == 0) return 0;
    if (a.rank == 1) return CompareNumbers(a, b);
    const int bytes =
        std::memcmp(arena.data() + a.offset, arena.data() + b.offset, std::min(a.length, b.length));
    if (bytes) return bytes < 0 ? -1 : 1;
    return a.length < b.length ? -1 : a.length > b.length;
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

// The match of one value, through its display text (kept in scratch).
bool ValueMatches(const Value& value, const RowFilter& filter, std::string& scratch) {
    if (value.kind == ValueKind::Text) return TextMatches(value.bytes, filter);
    scratch.clear();
    AppendDisplayText(scratch, value);
    return TextMatches(scratch, filter);
}

// The first column of values at or after first that matches, or -1.
int MatchingColumn(std::span<const Value> values, int first, const RowFilter& filter,
                   std::string& scratch) {
    if (filter.column >= 0) {
        const auto column = static_cast<size_t>(filter.column);
        return filter.column >= first && column < values.size() &&
                       ValueMatches(values[column], filter, scratch)
                   ? filter.column
                   : -1;
    }
    for (size_t column = static_cast<size_t>(std::max(first, 0)); column < values.size(); ++column)
        if (ValueMatches(values[column], filter, scratch)) return static_cast<int>(column);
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
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!Check(control, i)) return std::nullopt;
        const std::span<const Value> values = reader.Read(rows[i]);
        const auto at = static_cast<size_t>(column);
        keys.push_back(
            KeyOf(rows[i], column >= 0 && at < values.size() ? &values[at] : nullptr, arena));
    }
    if (control.Stopped()) return std::nullopt;
    // Equal keys keep the order they came in.
    std::stable_sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        const int order = Compare(a, b, arena);
        return descending ? order > 0 : order < 0;
    });
    std::vector<uint32_t> sorted;
    sorted.reserve(keys.size());
    for (const SortKey& key : keys) sorted.push_back(key.row);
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
