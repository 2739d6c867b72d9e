// The rows of a WITHOUT ROWID table. They live in an index b-tree rooted at the table's
// root page, where every cell of every page, interior pages included, holds one row
// (format3/index_page.h). Key order is an in-order walk: a left child's subtree, then
// the cell that names it, ..., then the right-most child's subtree.

#include <unordered_map>

#include "core/tree_walk.h"
#include "format3/index_cell_rows.h"
#include "format3/index_page.h"
#include "format3/row_delivery.h"
#include "format3/sqlite_ver3.h"

namespace pw::format3 {

void sqlite_ver3::LoadIndexTreeRows(const TableLoad& load, const TableInfo& table, RowSink& sink,
                                    bool gridLoad, uint64_t total) {
    const PageSource pages = Pages();
    IndexCellRows rows(*this, table, sink);
    PageBuffer pageBuffer;
    IndexPage read;
    // The layout of each interior page whose cells the walk has still to hand back. They
    // are the pages on the path from the root to the page being read, so this holds no
    // more than the walk's own stack does; the bytes are fetched again for each cell.
    std::unordered_map<uint64_t, IndexPage> pending;

    TreeWalk walk(pages.pageCount());
    walk.RunInOrder(
        load.rootPage,
        [&](uint64_t page, std::vector<WalkStep>& steps) {
            if (host->StopRequested()) return false;
            std::span<const uint8_t> bytes = pages.Page(page, pageBuffer);
            if (!read.Read(bytes, page, rows.usableSize())) {
                rows.delivery().damage.walk.unreadPages.push_back(page);
                return true;
            }
            if (!read.interior()) {
                for (size_t cell = 0; cell < read.cellCount(); ++cell)
                    if (!rows.Deliver(bytes, read.Cell(page, cell))) return false;
                return true;
            }
            for (size_t cell = 0; cell < read.cellCount(); ++cell) {
                steps.push_back(WalkStep::Child(read.LeftChild(bytes, cell)));
                steps.push_back(WalkStep::Entry(page, static_cast<uint32_t>(cell)));
            }
            steps.push_back(WalkStep::Child(read.header().rightChild));
            if (read.cellCount()) pending[page] = read;
            return true;
        },
        [&](uint64_t page, uint32_t cell) {
            auto it = pending.find(page);
            if (it == pending.end() || cell >= it->second.cellCount()) return true;
            const bool go = rows.Deliver(pages.Page(page, pageBuffer), it->second.Cell(page, cell));
            // The page's last cell: nothing of it is left to come.
            if (cell + 1 == it->second.cellCount()) pending.erase(it);
            return go;
        });
    // A stop fills the progress bar: the load is over.
    if (walk.stopped() && gridLoad) host->SetProgressPosition(total);
    rows.delivery().Finish(walk.skipped(), load.tableName);
    ReportLostFileData();
}

}  // namespace pw::format3
