#pragma once
// Decodes the cells of one reading (a walk or a list of pages) for the shared loader,
// with room reused from cell to cell; each overflow page serves one row of the reading.

#include <span>

#include "core/table_loader.h"
#include "format3/row_decoder.h"

namespace pw::format3 {

class CellReading {
  public:
    explicit CellReading(const RowDecoder& decoder) : decoder_(decoder) {
        payload_.ClaimPagesOnce(decoder.pages.pageCount());
    }

    // One cell's row to the loader; false on a stop request.
    bool Cell(std::span<const uint8_t> bytes, const CellAt& cell, FoundRows& rows) {
        if (!rows.Continue()) return false;
        const RowDecoder::Outcome outcome =
            decoder_.Decode(bytes, cell, false, payload_, scratch_, row_);
        rows.Take({cell.where, payload_, outcome.delivered, outcome.payloadCut, outcome.offset},
                  row_);
        return true;
    }

  private:
    const RowDecoder& decoder_;
    PayloadScratch payload_;
    RowScratch scratch_;
    RowView row_;
};

}  // namespace pw::format3
