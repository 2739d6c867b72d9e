#pragma once
// The rows of a table leaf page. A leaf cell is
//
//   payload size (varint), rowid (varint), payload, [first overflow page (4)]
//
// and its payload is one record (format3/record.h). A cell is identified by its
// index among the cells the pointer array names that can start a cell
// (ReadCellPointers), so the same index finds the same cell again as long as the
// page is unchanged.

#include <cstdint>
#include <optional>
#include <span>

#include "format3/page_header.h"
#include "format3/row_decoder.h"

namespace pw::format3 {

class TableLeaf {
  public:
    // Reads the cell layout of page. False when it is not a table leaf.
    bool Read(std::span<const uint8_t> pageBytes, uint64_t page, size_t usableSize);

    const PageHeader& header() const { return header_; }
    size_t cellCount() const { return cells_.cellCount(); }
    uint32_t CellOffset(size_t cell) const { return cells_.CellOffset(cell); }
    uint32_t CellExtent(size_t cell) const { return cells_.CellExtent(cell); }
    // The freeblock chain in chain order (ReadFreeblocks).
    const std::vector<uint16_t>& freeblocks() const { return cells_.freeblocks(); }
    // Cell cell (< cellCount()) of page, for the row decoder.
    CellAt Cell(uint64_t page, size_t cell) const;
    // The cell a locator names, when its page is still a table leaf that has it.
    static std::optional<CellAt> Locate(std::span<const uint8_t> pageBytes, RowLocator where,
                                        size_t usableSize);

  private:
    PageHeader header_;
    CellLayout cells_;
};

}  // namespace pw::format3
