/*
 * Reads a table leaf's header and cell layout so its cells can be taken by index, and separately
 * finds one cell from a locator without keeping any state.
 */
#include "format3/table_leaf.h"

namespace pw::format3 {

bool TableLeaf::Read(std::span<const uint8_t> pageBytes, uint64_t page, size_t usableSize) {
    header_ = ReadPageHeader(pageBytes, page);
    // This is cleared before the type check, so after a failed Read cellCount() is zero rather
    // than the previous page's count.
    cells_.Clear();
    if (!header_.IsTableLeaf()) return false;
    cells_.Read(pageBytes, page, header_, usableSize);
    return true;
}

CellAt TableLeaf::Cell(uint64_t page, size_t cell) const {
    // The index goes into the locator unchanged, so Locate finds this cell again while the page
    // stays the same.
    return {{static_cast<uint32_t>(page), static_cast<uint32_t>(cell)},
            cells_.CellOffset(cell),
            cells_.CellExtent(cell),
            CellKind::TableLeaf};
}

std::optional<CellAt> TableLeaf::Locate(std::span<const uint8_t> pageBytes, RowLocator where,
                                        size_t usableSize) {
    const PageHeader header = ReadPageHeader(pageBytes, where.page);
    if (!header.IsTableLeaf()) return {};
    const auto cell = CellLayout::Locate(pageBytes, where.page, header, usableSize, where.cell);
    if (!cell) return {};
    return CellAt{where, cell->offset, cell->extent, CellKind::TableLeaf};
}

}  // namespace pw::format3
