#include "ui/row_locations.h"

#include <algorithm>

namespace pw::ui {

void RowLocations::StartRun(RowLocator where) {
    Run run;
    run.firstRow = size_;
    run.page = where.page;
    run.firstCell = where.cell;
    run.count = 1;
    runs_.push_back(run);
}

// Adds where to the end of run when it belongs to the same page.
bool RowLocations::Extend(Run& run, RowLocator where) {
    if (run.page != where.page || run.count == UINT32_MAX) return false;
    if (run.listed) {
        cells_.push_back(where.cell);
    } else if (uint64_t{where.cell} == uint64_t{run.firstCell} + run.count) {
        // The next cell of the page: nothing to store.
    } else if (run.count == 1) {
        // The second cell of the page does not follow the first: list the page's cells.
        run.listed = true;
        run.cellsAt = cells_.size();
        cells_.push_back(run.firstCell);
        cells_.push_back(where.cell);
    } else {
        return false;
    }
    ++run.count;
    return true;
}

void RowLocations::Append(RowLocator where) {
    if (runs_.empty() || !Extend(runs_.back(), where)) StartRun(where);
    ++size_;
}

void RowLocations::Append(RowLocations&& batch) {
    if (batch.empty()) return;
    if (empty()) {
        *this = std::move(batch);
        batch.Clear();
        return;
    }
    const uint64_t rowBase = size_;
    const uint64_t cellBase = cells_.size();
    cells_.insert(cells_.end(), batch.cells_.begin(), batch.cells_.end());
    runs_.reserve(runs_.size() + batch.runs_.size());
    for (Run run : batch.runs_) {
        run.firstRow += rowBase;
        run.cellsAt += cellBase;
        runs_.push_back(run);
    }
    size_ += batch.size_;
    batch.Clear();
}

void RowLocations::Clear() {
    runs_.clear();
    runs_.shrink_to_fit();
    cells_.clear();
    cells_.shrink_to_fit();
    size_ = 0;
}

RowLocator RowLocations::At(uint64_t row) const {
    // The last run that starts at or before row.
    auto it = std::upper_bound(runs_.begin(), runs_.end(), row,
                               [](uint64_t r, const Run& run) { return r < run.firstRow; });
    if (it == runs_.begin() || row >= size_) return {};
    const Run& run = *(it - 1);
    const uint64_t offset = row - run.firstRow;
    if (run.listed) return {run.page, cells_[run.cellsAt + offset]};
    return {run.page, run.firstCell + static_cast<uint32_t>(offset)};
}

size_t RowLocations::MemoryBytes() const {
    return runs_.capacity() * sizeof(Run) + cells_.capacity() * sizeof(uint32_t);
}

}  // namespace pw::ui
