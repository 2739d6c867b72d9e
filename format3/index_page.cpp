/*
 * Reads an index page's header and cell layout, then hands out cells as CellAt values for the row
 * decoder. Cell and LeftChild use the layout stored by the last Read. Locate works statically,
 * reading the header afresh to find the one cell a locator names.
 */
#include "format3/index_page.h"

#include "core/byte_cursor.h"

namespace pw::format3 {

bool IndexPage::Read(std::span<const uint8_t> pageBytes, uint64_t page, size_t usableSize) {
    header_ = ReadPageHeader(pageBytes, page);
    // Cleared before the type check, so a non-index page leaves cellCount() at zero rather than
    // the last page's layout.
    cells_.Clear();
    if (!header_.IsIndex()) return false;
    cells_.Read(pageBytes, page, header_, usableSize);
    return true;
}

CellAt IndexPage::Cell(uint64_t page, size_t cell) const {
    return {{static_cast<uint32_t>(page), static_cast<uint32_t>(cell)},
            cells_.CellOffset(cell),
            cells_.CellExtent(cell),
            interior() ? CellKind::IndexInterior : CellKind::IndexLeaf};
}

uint32_t IndexPage::LeftChild(std::span<const uint8_t> pageBytes, size_t cell) const {
    ByteCursor cursor(pageBytes, cells_.CellOffset(cell));
    // Every interior cell opens with its left child, a four-byte big-endian page number.
    return cursor.U32BE();
}

std::optional<CellAt> IndexPage::Locate(std::span<const uint8_t> pageBytes, RowLocator where,
                                        size_t usableSize) {
    const PageHeader header = ReadPageHeader(pageBytes, where.page);
    if (!header.IsIndex()) return {};
    const auto cell = CellLayout::Locate(pageBytes, where.page, header, usableSize, where.cell);
    if (!cell) return {};
    return CellAt{where, cell->offset, cell->extent,
                  header.type == kInteriorIndex ? CellKind::IndexInterior : CellKind::IndexLeaf};
}

}  // namespace pw::format3
