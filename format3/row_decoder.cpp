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
    Outcome outcome =
        DecodeWithin(pageBytes, cell, cell.extent, false, keepBytes, payload, scratch, row);
    // A damaged pointer of another cell that lands inside this one cuts its extent short.
    // Read up to the end of the page instead, the cell is taken when its record fills
    // exactly the payload it declares, which damage to its own bytes seldom leaves.
    const uint32_t toPageEnd =
        cell.offset < usableSize ? static_cast<uint32_t>(usableSize - cell.offset) : 0;
    if (outcome.delivered && !row.damaged) return outcome;
    if (toPageEnd <= cell.extent) {
        if (!outcome.delivered) payload.GiveBackLastChain();
        return outcome;
    }
    // Each reading of the cell claims its chain anew (core/page_claims.h).
    payload.GiveBackLastChain();
    Outcome whole =
        DecodeWithin(pageBytes, cell, toPageEnd, true, keepBytes, payload, scratch, row);
    if (whole.delivered) return whole;
    payload.GiveBackLastChain();
    Outcome last =
        DecodeWithin(pageBytes, cell, cell.extent, false, keepBytes, payload, scratch, row);
    // A cell that yields no row may be garbage: its chain must not cut a real row's.
    if (!last.delivered) payload.GiveBackLastChain();
    return last;
}

RowDecoder::Outcome RowDecoder::DecodeWithin(std::span<const uint8_t> pageBytes, const CellAt& cell,
                                             uint32_t extent, bool onlyWhole, bool keepBytes,
                                             PayloadScratch& payload, RowScratch& scratch,
                                             RowView& row) const {
    Outcome outcome;
    outcome.offset = cell.offset;
    CellPayload cellPayload =
        ReadCellPayload(pages, pageBytes, cell.offset, extent, cell.kind, usableSize, payload);
    if (!cellPayload.ok || (onlyWhole && !FillsItsPayload(cellPayload))) return outcome;
    outcome.payloadCut = !cellPayload.complete;
    // A cell whose record header cannot be read holds no row (a zeroed cell reads so).
    const std::optional<int64_t> rowid =
        cell.kind == CellKind::TableLeaf ? std::optional<int64_t>(cellPayload.rowid) : std::nullopt;
    if (!DecodePayload(cellPayload.bytes, cellPayload.complete, rowid, keepBytes, scratch, row))
        return outcome;
    row.where = cell.where;
    row.origin = {};
    row.cellOffset = cell.offset;
    row.cellSize = cellPayload.onPage;
    row.image.reset();
    outcome.delivered = true;
    return outcome;
}

bool RowDecoder::DecodePayload(std::span<const uint8_t> bytes, bool complete,
                               std::optional<int64_t> rowid, bool keepBytes, RowScratch& scratch,
                               RowView& row) const {
    scratch.Reset();
    const bool inMemory = pages.Lasting(bytes);
    if (keepBytes && !inMemory && !bytes.empty()) {
        char* copy = scratch.Allocate(bytes.size());
        std::memcpy(copy, bytes.data(), bytes.size());
        bytes = {reinterpret_cast<const uint8_t*>(copy), bytes.size()};
    }

    RecordResult record = DecodeRecord(bytes, complete, encoding, columns->storedCount(), scratch);
    if (!record.ok) return false;

    std::vector<Value>& values = scratch.values;
    const size_t stored = values.size();
    values.resize(stored + columns->columnCount());
    Value* out = values.data() + stored;
    bool unknown = columns->Map({values.data(), stored}, record.headerWhole, rowid, out);

    row.rowid = rowid.value_or(0);
    row.values = {out, columns->columnCount()};
    row.damaged = record.damaged || unknown;
    return true;
}

}  // namespace pw::format3
