// The rows of a lost-and-found table whose pages are index pages no walk reaches: a
// WITHOUT ROWID table's rows, or an index's entries, once the schema that named their
// tree is gone. Each cell of each page, leaf or interior, is one record; none carries a
// rowid.

#include "core/orphan_pages.h"
#include "format3/index_cell_rows.h"
#include "format3/index_page.h"

namespace pw::format3 {

void sqlite_ver3::LoadLostIndexCells(const TableLoad& load, const TableInfo& table,
                                     const std::vector<uint32_t>& leaves, RowSink& sink) {
    const PageSource pages = Pages();
    const TableInfo recordColumns = LostRecordColumns(orphans, table);
    LostAndFoundRows lostRows(sink, false);
    IndexCellRows rows(*this, recordColumns, lostRows);
    PageBuffer pageBuffer;
    IndexPage index;
    bool go = true;  // until a stop request
    for (size_t p = 0; go && p < leaves.size(); ++p) {
        const uint32_t page = leaves[p];
        std::span<const uint8_t> bytes = pages.Page(page, pageBuffer);
        if (!index.Read(bytes, page, rows.usableSize())) {
            rows.delivery().damage.walk.unreadPages.push_back(page);
            continue;
        }
        for (size_t cell = 0; go && cell < index.cellCount(); ++cell)
            go = rows.Deliver(bytes, index.Cell(page, cell));
        pages.ReleaseAround(page);
    }
    rows.delivery().Finish(0, load.tableName);
    ReportLostFileData();
}

}  // namespace pw::format3
