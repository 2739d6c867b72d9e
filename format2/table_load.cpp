// Table loading and row counting of the format 2 engine: how the shared loader
// (core/table_loader.h) reads a table's cells.

#include <cstring>

#include "core/lost_deleted_rows.h"
#include "core/table_loader.h"
#include "format2/cell_payload.h"
#include "format2/cell_walk.h"
#include "format2/sqlite_ver2.h"
#include "writer/repaired_database.h"

namespace pw::format2 {
namespace {

// The shape has one column per table column, with the row-id alias column (or -1 when there is
// none) as the key; recordNumber stays 0 until ReadRow sets it from each cell.
RecordShape ShapeOf(const TableInfo& table) {
    return {table.columns.size(), table.RowidAliasColumn(), 0};
}

// How the format 2 engine reads a table's cells for the shared loader: every cell of its
// b-tree in key order (interior cells hold records too), or of pages cut off from it.
class Format2Rows : public TableRowSource {
  public:
    // pages_ is taken once here, so every tree walk and page list this source reads sees the same
    // reader and page count.
    explicit Format2Rows(sqlite_ver2& engine) : engine_(engine), pages_(engine.Pages()) {}

    uint64_t CountTreeRows(const TableInfo&, uint64_t rootPage) override {
        return engine_.CountTreeCells(rootPage);
    }
    void Counted(const std::string& table, uint64_t total) override {
        engine_.host->AddLogLine("Table " + table + "have" +
                                 std::to_string(static_cast<uint32_t>(total)) + " entry");
    }
    const PageSource& Pages() const override { return pages_; }

    // Each cell the walk names goes to ReadCell in key order, and the second callback ends the
    // walk once the loader asks to stop. The result is false only when the walk was stopped, so a
    // damaged tree still reports success after giving what it could.
    bool ReadTree(const TableInfo& table, uint64_t rootPage, FoundRows& rows) override {
        const RecordShape shape = ShapeOf(table);
        OverflowScratch overflow;
        overflow.ClaimPagesOnce(pages_.pageCount());
        CellWalk walk(pages_, engine_.Order());
        walk.Run(
            static_cast<uint32_t>(rootPage),
            [&](std::span<const uint8_t> bytes, uint32_t page, uint32_t offset) {
                return ReadCell(bytes, {page, offset}, shape, overflow, rows);
            },
            [&] { return !rows.StopRequested(); });
        // The walk's unread pages and skipped links are handed to the loader as the tree's damage,
        // after the walk ends.
        rows.walkDamage().unreadPages = walk.unreadPages();
        rows.walkDamage().brokenLinks = walk.skipped();
        return !walk.stopped();
    }

    bool ReadPages(const std::vector<uint32_t>& pageNumbers, const TableInfo& table,
                   FoundRows& rows) override {
        const RecordShape shape = ShapeOf(table);
        // Cut-off pages give their overflow pages out anew: a stale copy of a page still
        // reads the chains its rows share with the tree's.
        OverflowScratch overflow;
        overflow.ClaimPagesOnce(pages_.pageCount());
        // The cells are read in each page's own chain order, and one overflow scratch serves the
        // whole page list.
        return ForEachCellOfPages(
            pages_, engine_.Order(), pageNumbers,
            [&](std::span<const uint8_t> bytes, uint32_t page, uint32_t offset) {
                return ReadCell(bytes, {page, offset}, shape, overflow, rows);
            });
    }

  private:
    // One cell to the loader; false on a stop request.
    bool ReadCell(std::span<const uint8_t> bytes, RowLocator where, const RecordShape& shape,
                  OverflowScratch& overflow, FoundRows& rows) {
        // Continue is asked before each cell, so a stop request ends the walk before the next
        // read, and returning false tells the walk to end.
        if (!rows.Continue()) return false;
        const sqlite_ver2::RowRead read =
            engine_.ReadRow(pages_, bytes, where, shape, false, overflow, scratch_, row_);
        // Take is called even when ReadRow read nothing, with read false, so the loader hears of
        // each cell the chain names; payloadCut tells it the record was shorter than declared.
        rows.Take({where, overflow, read.read, read.payloadCut}, row_);
        return true;
    }

    sqlite_ver2& engine_;
    const PageSource pages_;
    RowScratch scratch_;
    RowView row_;
};

}  // namespace

sqlite_ver2::RowRead sqlite_ver2::ReadRow(const PageSource& pages,
                                          std::span<const uint8_t> pageBytes, RowLocator where,
                                          RecordShape shape, bool copyRecord,
                                          OverflowScratch& overflow, RowScratch& scratch,
                                          RowView& row) const {
    // The payload is gathered from the page and any overflow chain; not ok means no cell header
    // fits at where.cell, and the empty RowRead has read false.
    CellPayload cell = ReadCellPayload(pages, pageBytes, where.cell, byteOrder_, overflow);
    if (!cell.ok) return {};
    // DecodeRecord appends values, so without this reset a row would carry the previous record's
    // values too.
    scratch.Reset();
    std::span<const uint8_t> data = cell.data;
    // The copy puts the record in memory the scratch owns, so text values outlive the page buffer
    // and the overflow scratch; DecodeRow relies on this because its buffers are local.
    if (copyRecord && !data.empty()) {
        char* copy = scratch.Allocate(data.size());
        std::memcpy(copy, data.data(), data.size());
        data = {reinterpret_cast<const uint8_t*>(copy), data.size()};
    }
    // The record number fills the key column: with the key at column 0 and record number 7, column
    // 0 decodes as the integer 7, and its stored NULL is not read.
    shape.recordNumber = cell.recordNumber;
    row.damaged = DecodeRecord(data, cell.header.dataSize, cell.complete, shape, scratch);
    row.where = where;
    row.cellOffset = where.cell;
    row.cellSize = cell.onPage;
    row.rowid = cell.recordNumber;
    row.values = scratch.values;
    return {true, !cell.complete};
}

uint64_t sqlite_ver2::CountTreeCells(uint64_t page) {
    // CellWalk takes a 32-bit page number, so page 0 and larger numbers count nothing; every cell
    // the walk visits counts, interior ones included.
    if (page == 0 || page > UINT32_MAX) return 0;
    uint64_t count = 0;
    CellWalk walk(Pages(), byteOrder_);
    walk.Run(
        static_cast<uint32_t>(page),
        [&](std::span<const uint8_t>, uint32_t, uint32_t) {
            ++count;
            return true;
        },
        [] { return true; });
    return count;
}

bool sqlite_ver2::BuildRepairedDatabase(const RepairRequest& request) {
    return WriteRepairedDatabase(*this, request, Format2RepairStyle());
}

uint64_t sqlite_ver2::CountTableRows(const std::string&, uint64_t rootPage) {
    // A root of 0 has no tree to walk; cells that orphans gives this root are added, so 40 walked
    // cells and 3 cut-off ones give 43.
    const uint64_t walked = rootPage != 0 ? CountTreeCells(rootPage) : 0;
    return walked + CutOffCellsOfRoot(*this, orphans, rootPage);
}

void sqlite_ver2::LoadFreedLostRows(const TableLoad& load, RowSink& sink) {
    Format2Rows rows(*this);
    // A cell keeps up to 236 payload bytes, the 4-byte key among them.
    LoadLostDeletedRows(
        *this, orphans, load, rows, kMaxLocalPayload - kTableKeySize,
        [](RowLocator where) { return where.cell; }, sink);
}

void sqlite_ver2::LoadTableRows(const TableLoad& load, RowSink& sink) {
    Format2Rows rows(*this);
    LoadTable(*this, orphans, load, rows, sink);
}

bool sqlite_ver2::DecodeRow(const TableInfo& table, RowLocator where, RowScratch& scratch,
                            RowView& row) const {
    const PageSource pages = Pages();
    PageBuffer buffer;
    std::span<const uint8_t> bytes = pages.Page(where.page, buffer);
    if (bytes.empty()) return false;
    // A lost-and-found table takes its column count from orphans and has no key column, so every
    // field comes from the record before MakeLostAndFoundRow reshapes the row.
    const RecordShape shape =
        table.lostAndFound ? RecordShape{LostColumnCount(orphans, table), -1, 0} : ShapeOf(table);
    OverflowScratch overflow;
    // When the locator lies on a recorded cut chain, overflow reading stops at that chain's page
    // limit.
    if (const std::optional<uint64_t> limit = cutChains.LimitOf(where)) overflow.pageLimit = *limit;
    // The values must outlive this call's page and overflow buffers.
    if (!ReadRow(pages, bytes, where, shape, true, overflow, scratch, row)) return false;
    if (table.lostAndFound) MakeLostAndFoundRow(row, true, scratch);
    return true;
}

}  // namespace pw::format2
