#pragma once
// The cells of an index b-tree page, leaf or interior. A WITHOUT ROWID table keeps its
// rows in such a b-tree, keyed by the primary key, and there every cell, on an interior
// page as well as on a leaf, holds one whole row as its record:
//
//   index leaf      payload size (varint), payload, [first overflow page (4)]
//   index interior  left child (4), payload size (varint), payload, [first overflow page (4)]
//
// An interior page's right-most child is in its header (format3/page_header.h). The rows
// of a left child's subtree come before the row of the cell that names it, and the
// right-most child's after the last cell's: that is key order. A cell is identified as
// on a table leaf, by its index among the cells the pointer array names that can start
// a cell.

#include <cstdint>
#include <optional>
#include <span>

#include "format3/page_header.h"
#include "format3/row_decoder.h"

namespace pw::format3 {

class IndexPage {
  public:
    // Reads the cell layout of page. False when it is neither an index leaf nor an index
    // interior page.
    bool Read(std::span<const uint8_t> pageBytes, uint64_t page, size_t usableSize);

    const PageHeader& header() const { return header_; }
    bool interior() const { return header_.type == kInteriorIndex; }
    size_t cellCount() const { return cells_.cellCount(); }
    // Cell cell (< cellCount()) of page, for the row decoder.
    CellAt Cell(uint64_t page, size_t cell) const;
    // The left child of cell (< cellCount()) of an interior page: its first four bytes,
    // which the pointer array check keeps inside the page.
    uint32_t LeftChild(std::span<const uint8_t> pageBytes, size_t cell) const;

    // The cell a locator names, when its page is still an index page that has it.
    static std::optional<CellAt> Locate(std::span<const uint8_t> pageBytes, RowLocator where,
                                        size_t usableSize);

  private:
    PageHeader header_;
    CellLayout cells_;
};

}  // namespace pw::format3
