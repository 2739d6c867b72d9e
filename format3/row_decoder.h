#pragma once
// From one cell of a b-tree page to one row of its table: the cell's payload (with the
// rest gathered from its overflow chain), the record it holds, and the record's values
// mapped to the table's columns. A table leaf cell carries the rowid beside its record;
// a cell of a WITHOUT ROWID table's index b-tree, leaf or interior, holds the whole row
// in its record, primary key first (format3/payload.h lists the cell layouts).

#include <cstdint>
#include <optional>
#include <span>

#include "core/page_source.h"
#include "core/row.h"
#include "format3/payload.h"
#include "format3/record.h"
#include "format3/table_columns.h"

namespace pw::format3 {

// One cell of a page: where a locator finds it again, and the bytes it may use.
struct CellAt {
    RowLocator where;     // the page and the cell's index among its page's cells
    uint32_t offset = 0;  // the cell's first byte within the page
    uint32_t extent = 0;  // bytes from there the cell may occupy (format3/page_header.h)
    CellKind kind = CellKind::TableLeaf;
};

// What decoding a row reads. Decoding changes none of it, so one decoder serves a
// load and DecodeRow on another thread at the same time, each with its own scratch.
struct RowDecoder {
    PageSource pages;
    size_t usableSize = 0;
    TextEncoding encoding = TextEncoding::None;
    const TableColumns* columns = nullptr;

    struct Outcome {
        bool delivered = false;   // a record could be read: row holds it
        bool payloadCut = false;  // the payload ran off its page or its overflow chain broke
        uint32_t offset = 0;      // the cell's first byte within its page
    };

    // Decodes cell of pageBytes into row, whose values live in scratch (and, when the
    // reader is not in memory and keepBytes is not set, in pageBytes and payload) until
    // scratch is used again. keepBytes copies every byte the values point at into
    // scratch, for a row that must outlive the page buffer.
    Outcome Decode(std::span<const uint8_t> pageBytes, const CellAt& cell, bool keepBytes,
                   PayloadScratch& payload, RowScratch& scratch, RowView& row) const;

    // The record half of Decode, for a payload from anywhere (a live cell, or a record
    // carved from free space): sets row's values, rowid and damage, not where it lies.
    // complete is false when payload holds only part of the record; rowid is absent when
    // the cell's start was lost (index b-tree cells carry none either). False when the
    // record's header cannot be read.
    bool DecodePayload(std::span<const uint8_t> payload, bool complete,
                       std::optional<int64_t> rowid, bool keepBytes, RowScratch& scratch,
                       RowView& row) const;

  private:
    // Decodes the cell reading at most extent bytes of the page from its start; with
    // onlyWhole, only a record that fills exactly its declared payload.
    Outcome DecodeWithin(std::span<const uint8_t> pageBytes, const CellAt& cell, uint32_t extent,
                         bool onlyWhole, bool keepBytes, PayloadScratch& payload,
                         RowScratch& scratch, RowView& row) const;
};

}  // namespace pw::format3
