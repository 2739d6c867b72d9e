#include "format3/row_decoder.h"

#include <cstring>

namespace pw::format3 {

RowDecoder::Outcome RowDecoder::Decode(std::span<const uint8_t> pageBytes, const CellAt& cell,
                                       bool keepBytes, PayloadScratch& payload, RowScratch& scratch,
                                       RowView& row) const {
    Outcome outcome;
    CellPayload cellPayload =
        ReadCellPayload(pages, pageBytes, cell.offset, cell.extent, cell.kind, usableSize, payload);
    if (!cellPayload.ok) return outcome;
    outcome.payloadCut = !cellPayload.complete;

    scratch.Reset();
    std::span<const uint8_t> bytes = cellPayload.bytes;
    const uint8_t* memory = pages.reader() ? pages.reader()->Data() : nullptr;
    const bool inMemory = memory && bytes.data() >= memory &&
                          bytes.data() + bytes.size() <= memory + pages.reader()->Length();
    if (keepBytes && !inMemory && !bytes.empty()) {
        char* copy = scratch.Allocate(bytes.size());
        std::memcpy(copy, bytes.data(), bytes.size());
        bytes = {reinterpret_cast<const uint8_t*>(copy), bytes.size()};
    }

    RecordResult record =
        DecodeRecord(bytes, cellPayload.complete, encoding, columns->storedCount(), scratch);
    // A cell whose record header cannot be read holds no row (a zeroed cell reads so).
    if (!record.ok) return outcome;

    std::vector<Value>& values = scratch.values;
    const size_t stored = values.size();
    values.resize(stored + columns->columnCount());
    Value* out = values.data() + stored;
    bool unknown =
        columns->Map({values.data(), stored}, record.headerWhole, cellPayload.rowid, out);

    row.where = cell.where;
    // Index b-tree cells carry no rowid: theirs stays 0.
    row.rowid = cellPayload.rowid;
    row.values = {out, columns->columnCount()};
    row.damaged = record.damaged || unknown;
    outcome.delivered = true;
    return outcome;
}

}  // namespace pw::format3
