// Table loading of the format 3 engine: how the shared loader (core/table_loader.h)
// reads a table's leaves in b-tree order and its leaves cut off from the tree, and the
// row counts that go with it.

#include <optional>
#include <string>

#include "core/lost_deleted_rows.h"
#include "core/orphan_pages.h"
#include "core/table_loader.h"
#include "core/tree_walk.h"
#include "format3/cell_reading.h"
#include "format3/index_page.h"
#include "format3/row_decoder.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_columns.h"
#include "format3/table_leaf.h"
#include "format3/table_walk.h"
#include "writer/repaired_database.h"

namespace pw::format3 {
namespace {

// How the format 3 engine reads a table's cells for the shared loader: the leaves of a
// table b-tree, or every page of a WITHOUT ROWID table's index b-tree; and the pages cut
// off from a tree, table leaves or (for a lost shape of index pages) index pages.
class Format3Rows : public TableRowSource {
  public:
    explicit Format3Rows(sqlite_ver3& engine) : engine_(engine), pages_(engine.Pages()) {}

    uint64_t CountTreeRows(const TableInfo&, uint64_t rootPage) override {
        return engine_.CountLeafCells(rootPage);
    }

    const PageSource& Pages() const override { return pages_; }
    bool Ready() const override { return engine_.Encoding() != TextEncoding::None; }

    bool ReadTree(const TableInfo& table, uint64_t rootPage, FoundRows& rows) override {
        const TableColumns columns(table);
        const RowDecoder decoder{pages_, engine_.UsableSize(), engine_.Encoding(), &columns};
        // Its rows live in an index b-tree, keyed by the primary key.
        if (table.withoutRowid) return engine_.ReadIndexTree(decoder, rootPage, rows);
        LeafReading reading(decoder);
        const TableWalkResult walk = WalkTableLeaves(
            *engine_.host, pages_, rootPage, decoder.usableSize,
            [&](uint64_t page, std::span<const uint8_t> bytes, const TableLeaf& leaf) {
                return reading.Leaf(bytes, page, leaf, rows);
            });
        rows.walkDamage().unreadPages = walk.unreadPages;
        rows.walkDamage().brokenLinks = walk.brokenLinks;
        return !walk.stopped;
    }

    bool ReadPages(const std::vector<uint32_t>& pageNumbers, const TableInfo& table,
                   FoundRows& rows) override {
        const TableColumns columns(table);
        const RowDecoder decoder{pages_, engine_.UsableSize(), engine_.Encoding(), &columns};
        // Lost index pages: every cell holds a record, and none a rowid.
        if (table.withoutRowid) return engine_.ReadIndexPages(decoder, pageNumbers, rows);
        // The cut-off leaves give their overflow pages out anew: a stale copy of a leaf
        // still reads the chains its rows share with the live ones.
        LeafReading reading(decoder);
        return ReadPagesAs<TableLeaf>(
            pages_, pageNumbers, decoder.usableSize, [&] { return rows.StopRequested(); },
            [&](uint32_t page, std::span<const uint8_t> bytes, const TableLeaf& leaf) {
                return reading.Leaf(bytes, page, leaf, rows);
            },
            [](uint32_t) {});
    }

  private:
    // The cells of table leaves, each decoded and handed to the loader, with room that
    // one reading reuses from cell to cell.
    class LeafReading {
      public:
        explicit LeafReading(const RowDecoder& decoder)
            : cells_(decoder), release_(decoder.pages) {}

        // False on a stop request.
        bool Leaf(std::span<const uint8_t> bytes, uint64_t page, const TableLeaf& leaf,
                  FoundRows& rows) {
            // A load reads each leaf once: a mapped file need not keep the ones behind it.
            release_.PageRead();
            for (size_t cell = 0; cell < leaf.cellCount(); ++cell)
                if (!cells_.Cell(bytes, leaf.Cell(page, cell), rows)) return false;
            return true;
        }

      private:
        CellReading cells_;  // each overflow page goes to one row of the reading
        ReleasePacer release_;
    };

    sqlite_ver3& engine_;
    const PageSource pages_;
};

}  // namespace

bool sqlite_ver3::BuildRepairedDatabase(const RepairRequest& request) {
    return WriteRepairedDatabase(*this, request, Format3RepairStyle(*this));
}

void sqlite_ver3::LoadFreedLostRows(const TableLoad& load, RowSink& sink) {
    Format3Rows rows(*this);
    const PageSource pages = Pages();
    PageBuffer buffer;
    auto offset = [&](RowLocator where) -> uint32_t {
        const std::optional<CellAt> cell =
            TableLeaf::Locate(pages.Page(where.page, buffer), where, UsableSize());
        return cell ? cell->offset : 0;
    };
    // A table leaf keeps up to its usable size less 35 bytes of a payload in the cell.
    LoadLostDeletedRows(*this, orphans, load, rows, UsableSize() - 35, offset, sink);
}

void sqlite_ver3::LoadTableRows(const TableLoad& load, RowSink& sink) {
    Format3Rows rows(*this);
    LoadTable(*this, orphans, load, rows, sink);
}

uint64_t sqlite_ver3::CountLeafCells(uint64_t root) {
    // An index b-tree at a table's root is a WITHOUT ROWID table's: every cell of its
    // pages, interior ones included, is a row.
    const PageHeader* rootHeader = HeaderOf(root);
    const bool indexTree = rootHeader && rootHeader->IsIndex();
    const PageSource pages = Pages();
    ReleasePacer release(pages);
    PageBuffer pageBuffer;
    std::vector<uint16_t> cells;
    uint64_t count = 0;
    TreeWalk walk(pages.pageCount());
    // A page's rows are the cells its pointer array names as the load reads them: a
    // pointer that names a cell again, or that cannot start one, is no row, so the header's
    // cell count is not taken as it stands.
    walk.Run(root, [&](uint64_t page, std::vector<uint64_t>& children) {
        const PageHeader* header = HeaderOf(page);
        if (!header) return true;
        cells.clear();
        if (ReadInteriorChildren(page, indexTree ? kInteriorIndex : kInteriorTable, pageBuffer,
                                 cells, children)) {
            if (indexTree) count += cells.size();
        } else if (indexTree ? header->IsIndex() : header->IsTableLeaf()) {
            std::span<const uint8_t> bytes = pages.Page(page, pageBuffer);
            if (!bytes.empty()) ReadCellPointers(bytes, page, *header, UsableSize(), cells);
            count += cells.size();
            release.PageRead();
        }
        return true;
    });
    return count;
}

bool sqlite_ver3::ReadInteriorChildren(uint64_t page, uint8_t interiorType, PageBuffer& buffer,
                                       std::vector<uint16_t>& cells,
                                       std::vector<uint64_t>& children) const {
    const PageHeader* header = HeaderOf(page);
    if (!header || header->type != interiorType) return false;
    const PageSource pages = Pages();
    std::span<const uint8_t> bytes = pages.Page(page, buffer);
    if (!bytes.empty()) ReadChildPages(bytes, page, *header, UsableSize(), cells, children);
    pages.ReleaseAround(page);
    return true;
}

// The rows of one table: the cells of its leaves, or of every page of a WITHOUT ROWID
// table's b-tree, and of its leaves cut off from the tree (the base engine counts
// nothing). The lost-and-found table has no root: 0 names it.
uint64_t sqlite_ver3::CountTableRows(const std::string&, uint64_t rootPage) {
    const uint64_t walked = rootPage != 0 ? CountLeafCells(rootPage) : 0;
    return walked + CutOffCellsOfRoot(*this, orphans, rootPage);
}

bool sqlite_ver3::DecodeRow(const TableInfo& table, RowLocator where, RowScratch& scratch,
                            RowView& row) const {
    const PageSource pages = Pages();
    const TextEncoding encoding = Encoding();
    if (encoding == TextEncoding::None) return false;
    PageBuffer pageBuffer;
    std::span<const uint8_t> bytes = pages.Page(where.page, pageBuffer);
    // A WITHOUT ROWID table's rows are the cells of an index b-tree's pages.
    const bool indexCells = table.withoutRowid || ListsIndexCells(orphans, table);
    const std::optional<CellAt> cell = indexCells ? IndexPage::Locate(bytes, where, UsableSize())
                                                  : TableLeaf::Locate(bytes, where, UsableSize());
    if (!cell) return false;
    const TableInfo lostColumns =
        table.lostAndFound ? LostRecordColumns(orphans, table) : TableInfo();
    const TableColumns columns(table.lostAndFound ? lostColumns : table);
    const RowDecoder decoder{pages, UsableSize(), encoding, &columns};
    PayloadScratch payload;
    if (const std::optional<uint64_t> limit = cutChains.LimitOf(where)) payload.pageLimit = *limit;
    // The values must outlive this call's page and payload buffers.
    if (!decoder.Decode(bytes, *cell, true, payload, scratch, row).delivered) return false;
    if (table.lostAndFound) MakeLostAndFoundRow(row, !indexCells, scratch);
    return true;
}

}  // namespace pw::format3
