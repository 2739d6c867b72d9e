/*
 * Decodes a table cell's record number and record. The record is taken straight from the cell when
 * it fits. Otherwise it is gathered with AppendOverflowChain into the caller's scratch, and the
 * returned span points at those bytes.
 */
#include "format2/cell_payload.h"

#include <algorithm>

namespace pw::format2 {

int32_t RecordNumberFromKey(std::span<const uint8_t, 4> key) {
    uint32_t stored =
        (uint32_t{key[0]} << 24) | (uint32_t{key[1]} << 16) | (uint32_t{key[2]} << 8) | key[3];
    // Flipping the top bit turns a stored 0x00000000 into 0x80000000, the most negative int32_t.
    return static_cast<int32_t>(stored ^ 0x80000000u);
}

CellPayload ReadCellPayload(const PageSource& pages, std::span<const uint8_t> page, uint32_t offset,
                            ByteOrder order, OverflowScratch& scratch,
                            const std::vector<bool>* onlyPages) {
    CellPayload cell;
    scratch.StartPayload();
    if (!ReadCellHeader(page, offset, order, cell.header)) return cell;
    ByteCursor cursor(page, offset + kCellHeaderSize);
    std::span<const uint8_t> key = cursor.Bytes(kTableKeySize);
    if (!cursor.ok()) return cell;
    cell.ok = true;
    cell.recordNumber = RecordNumberFromKey(key.first<4>());

    // A table's key is always its 4-byte record number, whatever a damaged key size says.
    const uint64_t payload = kTableKeySize + uint64_t{cell.header.dataSize};
    // With a dataSize of 300, the payload is 304 and 232 data bytes stay in the cell. With a
    // dataSize of 100, the payload is 104 and all 100 stay.
    const size_t localData =
        static_cast<size_t>(std::min<uint64_t>(payload, kMaxLocalPayload)) - kTableKeySize;
    std::span<const uint8_t> inCell = cursor.BytesUpTo(localData);
    if (payload <= kMaxLocalPayload || inCell.size() < localData) {
        // Whole in the cell, or the cell itself runs off its page: no chain to follow.
        cell.data = inCell;
        // The record is incomplete only when the page ends inside the data.
        cell.complete = inCell.size() == cell.header.dataSize;
        cell.onPage = static_cast<uint32_t>(cursor.position() - offset);
        return cell;
    }
    uint32_t firstOverflow = order.U32(cursor);
    if (!cursor.ok()) {
        cell.data = inCell;
        // When the overflow page number is cut off, the cell takes the rest of the page and
        // complete stays false.
        cell.onPage = static_cast<uint32_t>(page.size() - offset);
        return cell;
    }
    cell.onPage = static_cast<uint32_t>(cursor.position() - offset);
    // The cell's part is copied first, so the chain's bytes are appended after it.
    scratch.gathered.assign(reinterpret_cast<const char*>(inCell.data()), inCell.size());
    // The chain is asked for the payload past the 236 bytes kept in the cell; a payload of 304
    // leaves 68. Any nonzero result marks the record incomplete.
    const uint64_t missing = AppendOverflowChain(pages, firstOverflow, payload - kMaxLocalPayload,
                                                 kPageSize, order.bigEndian, scratch, onlyPages);
    cell.data = {reinterpret_cast<const uint8_t*>(scratch.gathered.data()),
                 scratch.gathered.size()};
    cell.complete = missing == 0;
    return cell;
}

}  // namespace pw::format2
