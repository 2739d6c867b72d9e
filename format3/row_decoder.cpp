#include "format3/row_decoder.h"

#include <cstring>

#include "format3/record_shape.h"

namespace pw::format3 {

namespace {

// A record that fills exactly the payload its cell declares: the sizes its header adds
// up to equal the cell's payload size.
bool FillsItsPayload(const CellPayload& payload) {
    RecordShape shape;
    return payload.complete && ReadRecordShape(payload.bytes, payload.bytes.size(), shape) &&
           shape.RecordSize() == payload.declaredSize;
}

}  // namespace

RowDecoder::Outcome RowDecoder::Decode(std::span<const uint8_t> pageBytes, const CellAt& cell,
                                       bool keepBytes, PayloadScratch& payload, RowScratch& scratch,
                                       RowView& row) const {
    Outcome outcome = DecodeWithin(pageBytes, cell, cell.extent, false, keepBytes, payload, scratch, row);
    // A damaged pointer of another cell that lands inside this one cuts its extent short.
    // Read up to the end of the page instead, the cell is taken when its record fills
    // exactly the payload it declares, which damage to its own bytes seldom leaves.
    const uint32_t toPageEnd = cell.offset < usableSize ? static_cast<uint32_t>(usableSize - cell.offset) : 0;
    if ((outcome.delivered && !row.damaged) || toPageEnd <= cell.extent) return outcome;
    Outcome whole = DecodeWithin(pageBytes, cell, toPageEnd, true, keepBytes, payload, scratch, row);
    if (whole.delivered) return whole;
    return DecodeWithin(pageBytes, cell, cell.extent, false, keepBytes, payload, scratch, row);
}

RowDecoder::Outcome RowDecoder::DecodeWithin(std::span<const uint8_t> pageBytes, const CellAt& cell,
                                             uint32_t extent, bool onlyWhole, bool keepBytes,
                                             PayloadScratch& payload, RowScratch& scratch,
                                             RowView& row) const {
    Outcome outcome;
    CellPayload cellPayload =
        ReadCellPayload(pages, pageBytes, cell.offset, extent, cell.kind, usableSize, payload);
    if (!cellPayload.ok || (onlyWhole && !FillsItsPayload(cellPayload))) return outcome;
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
