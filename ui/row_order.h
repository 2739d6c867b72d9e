#pragma once
// Sorting and filtering a loaded table's rows by their values, on the row numbers alone:
// each row is decoded once from its locator, its key or its match is taken, and the
// values are let go. The result is a list of row numbers in the order to show them.
//
// Order of values, as SQLite orders them: NULL first, then numbers (integers and reals
// by value), then text and then blobs, each by its bytes. Equal keys keep file order, so
// a descending sort is the exact reverse of an ascending one only where keys differ.
//
// A filter matches a value's display text (what the grid shows: "NULL", the decimal
// form of a number, a text, "< Blob N bytes >", a number's date-time in a column shown
// as one), in one column or in any.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time_text.h"
#include "core/row.h"

namespace pw::ui {

// The values of the rows being examined, one row at a time.
class RowReader {
  public:
    virtual ~RowReader() = default;
    virtual uint64_t size() const = 0;
    // The values of row; valid until the next call. Empty when the row cannot be read.
    virtual std::span<const Value> Read(uint64_t row) = 0;
};

// How far an examination has come, and whether it is to end early. position is
// written every few thousand rows.
struct ExamineControl {
    const std::atomic<bool>* stop = nullptr;
    std::atomic<uint64_t>* position = nullptr;
    bool Stopped() const { return stop && stop->load(std::memory_order_relaxed); }
};

struct RowFilter {
    std::string text;  // UTF-8
    int column = -1;   // -1: any column
    bool caseSensitive = false;
    bool wholeValue = false;
    // How each column's numbers are shown (a column past the end: as stored).
    std::vector<TimeScale> showAs = {};
};

// rows: the rows to arrange (in their present order); nullopt when stopped.
std::optional<std::vector<uint32_t>> SortRows(RowReader& reader, const std::vector<uint32_t>& rows,
                                              int column, bool descending,
                                              const ExamineControl& control);
std::optional<std::vector<uint32_t>> FilterRows(RowReader& reader,
                                                const std::vector<uint32_t>& rows,
                                                const RowFilter& filter,
                                                const ExamineControl& control);
// The first row at or after from (a position in rows, wrapping round once) with a
// matching value, and the column that matched; nullopt when none (or stopped).
struct Match {
    uint64_t position = 0;
    int column = 0;
};
std::optional<Match> FindNext(RowReader& reader, const std::vector<uint32_t>& rows, uint64_t from,
                              int fromColumn, const RowFilter& filter,
                              const ExamineControl& control);

// Whether text (UTF-8) matches filter's text.
bool TextMatches(std::string_view text, const RowFilter& filter);
// Every row number from 0 to count - 1.
std::vector<uint32_t> AllRows(uint64_t count);

}  // namespace pw::ui
