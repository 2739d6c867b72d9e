/*
 * Reads the b-tree layer of a 2.1-format file. The byte order comes from page 1, and page headers
 * and cell headers are then read in that order. A page's cells are collected by following its
 * next-cell chain. Each read goes through a ByteCursor, whose ok() is checked after reading.
 */
#include "format2/btree_page.h"

#include <bitset>

namespace pw::format2 {

ByteOrder ByteOrderOf(std::span<const uint8_t> page1) {
    ByteCursor cursor(page1, 48);
    // The copy still starts at offset 48, so the big-endian try reads the same four bytes that the
    // little-endian read consumed.
    ByteCursor copy = cursor;
    if (cursor.U32LE() == kByteOrderMagic) return {false};
    return {copy.U32BE() == kByteOrderMagic};
}

uint32_t FirstFreelistPage(std::span<const uint8_t> page1, ByteOrder order) {
    ByteCursor cursor(page1, 52);
    const uint32_t first = order.U32(cursor);
    // When page 1 is too short to hold offset 52 through 55, the result is 0, the same as no
    // freelist.
    return cursor.ok() ? first : 0;
}

bool LooksLikeTreePage(const PageHeader2& header, uint64_t pageCount) {
    auto placed = [](uint32_t offset, uint32_t room) {
        // An offset of 0 means none. For example, a first cell at 1012 ends at 1024 and passes,
        // but one at 1016 would end at 1028 and fails.
        return offset == 0 || (offset >= 8 && offset % 4 == 0 && offset + room <= kPageSize);
    };
    return placed(header.firstCell, kCellHeaderSize) && placed(header.firstFree, 4) &&
           header.rightChild <= pageCount;
}

PageHeader2 ReadPageHeader2(std::span<const uint8_t> page, ByteOrder order) {
    ByteCursor cursor(page);
    PageHeader2 header;
    header.rightChild = order.U32(cursor);
    header.firstCell = order.U16(cursor);
    header.firstFree = order.U16(cursor);
    return cursor.ok() ? header : PageHeader2();
}

bool ReadCellHeader(std::span<const uint8_t> page, uint32_t offset, ByteOrder order,
                    CellHeader& header) {
    // A cell never overlaps the page header, and its own 12 bytes must all be there.
    if (offset < 8 || offset > page.size()) return false;
    ByteCursor cursor(page, offset);
    header.leftChild = order.U32(cursor);
    uint32_t keyLow = order.U16(cursor);
    header.next = order.U16(cursor);
    uint32_t keyHigh = cursor.U8();
    uint32_t dataHigh = cursor.U8();
    uint32_t dataLow = order.U16(cursor);
    // A high byte of 1 and a low half of 4 give a key size of 65540.
    header.keySize = keyHigh << 16 | keyLow;
    header.dataSize = dataHigh << 16 | dataLow;
    return cursor.ok();
}

void ReadCellChain(std::span<const uint8_t> page, uint32_t firstCell, ByteOrder order,
                   std::vector<PageCell>& cells) {
    cells.clear();
    // Holds one bit per byte offset of the page, marking offsets already on the chain. An offset
    // at or past kPageSize stops the loop before the bitset is indexed.
    std::bitset<kPageSize> onChain;
    uint32_t offset = firstCell;
    CellHeader header;
    while (offset != 0 && offset < kPageSize && !onChain[offset] &&
           ReadCellHeader(page, offset, order, header)) {
        onChain[offset] = true;
        // The offset fits in 16 bits because the loop only runs for offsets below 1024.
        cells.push_back({static_cast<uint16_t>(offset), header});
        offset = header.next;
    }
}

}  // namespace pw::format2
