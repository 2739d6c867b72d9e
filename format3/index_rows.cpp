// The rows of index b-tree cells, where every cell of every page, interior pages
// included, holds one whole record (format3/index_page.h): a WITHOUT ROWID table's
// b-tree, walked from its root, and index pages a lost schema left behind, read page by
// page. Key order is an in-order walk: a left child's subtree, then the cell that names
// it, ..., then the right-most child's subtree.

#include <unordered_map>

#include "core/table_loader.h"
#include "core/tree_walk.h"
#include "format3/cell_reading.h"
#include "format3/index_page.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_walk.h"

namespace pw::format3 {
bool sqlite_ver3::ReadIndexTree(const RowDecoder& decoder, uint64_t rootPage,
                                FoundRows& rows) const {
    const PageSource& pages = decoder.pages;
    CellReading reading(decoder);
    PageBuffer pageBuffer;
    IndexPage read;
    // The layout of each interior page whose cells the walk has still to hand back. They
    // are the pages on the path from the root to the page being read, so this holds no
    // more than the walk's own stack does; the bytes are fetched again for each cell.
    std::unordered_map<uint64_t, IndexPage> pending;

    TreeWalk walk(pages.pageCount());
    walk.RunInOrder(
        rootPage,
        [&](uint64_t page, std::vector<WalkStep>& steps) {
            if (rows.StopRequested()) return false;
            std::span<const uint8_t> bytes = pages.Page(page, pageBuffer);
            if (!read.Read(bytes, page, decoder.usableSize)) {
                rows.walkDamage().unreadPages.push_back(page);
                return true;
            }
            if (!read.interior()) {
                for (size_t cell = 0; cell < read.cellCount(); ++cell)
                    if (!reading.Cell(bytes, read.Cell(page, cell), rows)) return false;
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
            const bool go =
                reading.Cell(pages.Page(page, pageBuffer), it->second.Cell(page, cell), rows);
            // The page's last cell: nothing of it is left to come.
            if (cell + 1 == it->second.cellCount()) pending.erase(it);
            return go;
        });
    rows.walkDamage().brokenLinks = walk.skipped();
    return !walk.stopped();
}

bool sqlite_ver3::ReadIndexPages(const RowDecoder& decoder,
                                 const std::vector<uint32_t>& pageNumbers, FoundRows& rows) const {
    const PageSource& pages = decoder.pages;
    CellReading reading(decoder);
    return ReadPagesAs<IndexPage>(
        pages, pageNumbers, decoder.usableSize, [&] { return rows.StopRequested(); },
        [&](uint32_t page, std::span<const uint8_t> bytes, const IndexPage& read) {
            for (size_t cell = 0; cell < read.cellCount(); ++cell)
                if (!reading.Cell(bytes, read.Cell(page, cell), rows)) return false;
            pages.ReleaseAround(page);
            return true;
        },
        [&](uint32_t page) { rows.walkDamage().unreadPages.push_back(page); });
}

}  // namespace pw::format3
