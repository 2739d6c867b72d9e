#pragma once
// Where each row of a loaded table lives, and nothing else: the grid decodes a row
// again from its locator when it comes into view, so a table of any size costs a few
// bytes per page here instead of a copy of its values.
//
// Rows arrive in the order the load finds them. The rows of one leaf page are
// consecutive, and in a format 3 page their cells are numbered 0, 1, 2, ...: such a
// stretch is one run {page, first cell, count}. Where the cells of a page do not follow
// one another (format 2 names a cell by its byte offset; a damaged cell that was
// skipped), the run lists its cells, four bytes per row.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/row.h"

namespace pw::ui {

class RowLocations {
  public:
    void Append(RowLocator where);
    // Moves the rows of batch behind these (batch is left empty).
    void Append(RowLocations&& batch);
    void Clear();

    uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The locator of row (0 <= row < size()).
    RowLocator At(uint64_t row) const;

    // Bytes held, for the memory figures.
    size_t MemoryBytes() const;
    size_t RunCount() const { return runs_.size(); }

  private:
    struct Run {
        uint64_t firstRow = 0;
        uint64_t cellsAt = 0;  // listed runs: index of the first cell in cells_
        uint32_t page = 0;
        uint32_t firstCell = 0;
        uint32_t count = 0;
        bool listed = false;
    };

    void StartRun(RowLocator where);
    bool Extend(Run& run, RowLocator where);

    std::vector<Run> runs_;
    std::vector<uint32_t> cells_;
    uint64_t size_ = 0;
};

}  // namespace pw::ui
