// The rows of a lost-and-found table whose pages are index pages no walk reaches: a
// WITHOUT ROWID table's rows, or an index's entries, once the schema that named their
// tree is gone. Each cell of each page, leaf or interior, is one record; none carries a
// rowid.

#include "core/orphan_pages.h"
#include "format3/index_page.h"
#include "format3/row_delivery.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_columns.h"

namespace pw::format3 {

void sqlite_ver3::LoadLostIndexCells(const TableLoad& load, const TableInfo& table,
                                     const std::vector<uint32_t>& leaves, RowSink& sink) {
    const PageSource pages = Pages();
    const TableInfo recordColumns = LostRecordColumns(orphans, table);
    const TableColumns columns(recordColumns);
    const RowDecoder decoder{pages, UsableSize(), Encoding(), &columns};
    LostAndFoundRows lostRows(sink, false);
    RowDelivery delivery(*host, lostRows);
    PageBuffer pageBuffer;
    PayloadScratch payload;
    payload.ClaimPagesOnce(pages.pageCount());
    RowScratch scratch;
    RowView row;
    IndexPage index;
    for (uint32_t page : leaves) {
        std::span<const uint8_t> bytes = pages.Page(page, pageBuffer);
        if (!index.Read(bytes, page, decoder.usableSize)) {
            delivery.damage.walk.unreadPages.push_back(page);
            continue;
        }
        for (size_t cell = 0; cell < index.cellCount(); ++cell) {
            if (host->StopRequested()) return;
            ReportRowProgress();
            const CellAt at = index.Cell(page, cell);
            const RowDecoder::Outcome outcome =
                decoder.Decode(bytes, at, false, payload, scratch, row);
            cutChains.NoteIfCut(at.where, payload, delivery.damage.walk.reusedOverflowPages);
            delivery.Take(outcome, row);
        }
        pages.ReleaseAround(page);
    }
    delivery.Finish(0, load.tableName);
    ReportLostFileData();
}

}  // namespace pw::format3
