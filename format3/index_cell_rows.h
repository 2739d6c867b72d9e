#pragma once
// The rows of index b-tree cells, where every cell of every page holds one whole record:
// a WITHOUT ROWID table's b-tree, and index pages a lost schema left behind. Each cell is
// decoded and delivered with a progress step and a stop check; each overflow page serves
// one row per load.

#include <span>

#include "format3/row_delivery.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_columns.h"

namespace pw::format3 {

class IndexCellRows {
  public:
    // table gives the columns; it must outlive this.
    IndexCellRows(sqlite_ver3& engine, const TableInfo& table, RowSink& sink)
        : engine_(engine),
          columns_(table),
          decoder_{engine.Pages(), engine.UsableSize(), engine.Encoding(), &columns_},
          delivery_(*engine.host, sink) {
        payload_.ClaimPagesOnce(decoder_.pages.pageCount());
    }

    // One cell's row to the sink; false on a stop request.
    bool Deliver(std::span<const uint8_t> bytes, const CellAt& cell) {
        if (engine_.host->StopRequested()) return false;
        engine_.ReportRowProgress();
        const RowDecoder::Outcome outcome =
            decoder_.Decode(bytes, cell, false, payload_, scratch_, row_);
        engine_.cutChains.NoteIfCut(cell.where, payload_,
                                    delivery_.damage.walk.reusedOverflowPages);
        delivery_.Take(outcome, row_);
        return true;
    }

    size_t usableSize() const { return decoder_.usableSize; }
    RowDelivery& delivery() { return delivery_; }

  private:
    sqlite_ver3& engine_;
    const TableColumns columns_;
    const RowDecoder decoder_;
    RowDelivery delivery_;
    PayloadScratch payload_;
    RowScratch scratch_;
    RowView row_;
};

}  // namespace pw::format3
