// Table loading and row counting of the format 2 engine.

#include <cstring>

#include "core/delivered_rows.h"

#include "format2/cell_payload.h"
#include "format2/cell_walk.h"
#include "format2/sqlite_ver2.h"
#include "writer/repaired_database.h"

namespace pw::format2 {

bool sqlite_ver2::ReadRow(const PageSource& pages, std::span<const uint8_t> pageBytes,
                          RowLocator where, RecordShape shape, bool copyRecord,
                          OverflowScratch& overflow, RowScratch& scratch, RowView& row) const {
    CellPayload cell = ReadCellPayload(pages, pageBytes, where.cell, byteOrder_, overflow);
    if (!cell.ok) return false;
    scratch.Reset();
    std::span<const uint8_t> data = cell.data;
    if (copyRecord && !data.empty()) {
        char* copy = scratch.Allocate(data.size());
        std::memcpy(copy, data.data(), data.size());
        data = {reinterpret_cast<const uint8_t*>(copy), data.size()};
    }
    shape.recordNumber = cell.recordNumber;
    row.damaged = DecodeRecord(data, cell.header.dataSize, cell.complete, shape, scratch);
    row.where = where;
    row.rowid = cell.recordNumber;
    row.values = scratch.values;
    return true;
}

bool sqlite_ver2::ReadLoadRow(const PageSource& pages, std::span<const uint8_t> pageBytes,
                              RowLocator where, RecordShape shape, OverflowScratch& overflow,
                              RowScratch& scratch, RowView& row, WalkDamage& damage) {
    const bool read = ReadRow(pages, pageBytes, where, shape, false, overflow, scratch, row);
    cutChains.NoteIfCut(where, overflow, damage.reusedOverflowPages);
    return read;
}

uint64_t sqlite_ver2::CountTreeCells(uint64_t page) {
    const PageSource pages = Pages();
    if (page == 0 || page > UINT32_MAX) return progressPosition;
    CellWalk walk(pages, byteOrder_);
    walk.Run(
        static_cast<uint32_t>(page),
        [&](std::span<const uint8_t>, uint32_t, uint32_t) {
            ++progressPosition;
            return true;
        },
        [] { return true; });
    return progressPosition;
}

bool sqlite_ver2::BuildRepairedDatabase(const std::string& path) {
    return WriteRepairedDatabase(*this, path, Format2RepairStyle());
}

uint64_t sqlite_ver2::CountTableRows(const std::string&, uint64_t rootPage) {
    const uint64_t walked = rootPage != 0 ? CountTreeCells(rootPage) : progressPosition;
    return walked + CutOffCellsOfRoot(*this, orphans, rootPage);
}

void sqlite_ver2::LoadTableRows(const TableLoad& load, RowSink& sink) {
    if (host->StopRequested()) return;
    TableInfo counted;
    const TableInfo& table = load.table ? *load.table : counted;
    const CutOffRows cutOff = CutOffRowsOf(*this, orphans, table);
    // The outer call of a grid load counts the rows first, for the log and the progress
    // range; a load for the rebuilt database has its range set by the writer.
    uint64_t total = 0;
    const bool gridLoad = progressPosition == 0 && !writeRows;
    if (gridLoad) {
        total = (table.lostAndFound ? 0 : CountTreeCells(load.rootPage)) + cutOff.cells;
        host->AddLogLine("Table " + load.tableName + "have" +
                         std::to_string(static_cast<uint32_t>(total)) + " entry");
        progressPosition = 1;
        host->SetProgressRange(total);
    }

    const RecordShape shape{static_cast<size_t>(std::max(load.columnCount, 0)),
                            load.keyMark >= 10 ? load.keyMark - 10 : -1, 0};
    // Memory of this load only: released when it returns.
    const PageSource pages = Pages();
    OverflowScratch overflow;
    overflow.ClaimPagesOnce(pages.pageCount());
    RowScratch scratch;
    RowView row;
    DeliveredRows delivered;
    WalkDamage damage;
    const bool remember = !cutOff.pages.empty() && !table.lostAndFound;
    bool stopped = false;
    if (table.lostAndFound) {
        LostAndFoundRows lostRows(sink);
        const RecordShape lostShape{LostColumnCount(orphans, table), -1, 0};
        stopped = !DeliverCutOffRows(cutOff.pages, lostShape, nullptr, lostRows, damage);
    } else {
        CellWalk walk(pages, byteOrder_);
        walk.Run(
            load.rootPage,
            [&](std::span<const uint8_t> bytes, uint32_t page, uint32_t offset) {
                if (ReadLoadRow(pages, bytes, {page, offset}, shape, overflow, scratch, row,
                                damage)) {
                    if (remember) delivered.Add(row);
                    sink.OnRow(row);
                    ReportRowProgress();
                }
                return true;
            },
            [&] { return !host->StopRequested(); });
        stopped = walk.stopped();
        if (!stopped && !cutOff.pages.empty()) {
            stopped = !DeliverCutOffRows(cutOff.pages, shape, &delivered, sink, damage);
            if (!stopped)
                host->AddLogLine("Table " + load.tableName + ": rows from " +
                                 std::to_string(cutOff.pages.size()) +
                                 " pages cut off from the table's tree");
        }
    }
    DamageLine line("Table " + load.tableName);
    damage.AddTo(line);
    if (line.Any()) host->AddLogLine(line.text());
    // A stop fills the progress bar: the load is over. The writer's bar is its own.
    if (stopped && gridLoad) host->SetProgressPosition(total);
    ReportLostFileData();
}

// The rows of pages cut off from their tree, each page's cells in chain order; with
// delivered, only rows not delivered before. False on a stop request.
bool sqlite_ver2::DeliverCutOffRows(const std::vector<uint32_t>& pageNumbers,
                                    const RecordShape& shape, DeliveredRows* delivered,
                                    RowSink& sink, WalkDamage& damage) {
    const PageSource pages = Pages();
    // Cut-off pages give their overflow pages out anew: a stale copy of a page still
    // reads the chains its rows share with the tree's.
    OverflowScratch overflow;
    overflow.ClaimPagesOnce(pages.pageCount());
    RowScratch scratch;
    RowView row;
    return ForEachCellOfPages(
        pages, byteOrder_, pageNumbers,
        [&](std::span<const uint8_t> bytes, uint32_t page, uint32_t offset) {
            if (host->StopRequested()) return false;
            ReportRowProgress();
            if (ReadLoadRow(pages, bytes, {page, offset}, shape, overflow, scratch, row, damage) &&
                (!delivered || delivered->Insert(row)))
                sink.OnRow(row);
            return true;
        });
}

bool sqlite_ver2::DecodeRow(const TableInfo& table, RowLocator where, RowScratch& scratch,
                            RowView& row) const {
    const PageSource pages = Pages();
    PageBuffer buffer;
    std::span<const uint8_t> bytes = pages.Page(where.page, buffer);
    if (bytes.empty()) return false;
    const RecordShape shape = table.lostAndFound
                                  ? RecordShape{LostColumnCount(orphans, table), -1, 0}
                                  : RecordShape{table.columns.size(), table.RowidAliasColumn(), 0};
    OverflowScratch overflow;
    if (const std::optional<uint64_t> limit = cutChains.LimitOf(where)) overflow.pageLimit = *limit;
    // The values must outlive this call's page and overflow buffers.
    if (!ReadRow(pages, bytes, where, shape, true, overflow, scratch, row)) return false;
    if (table.lostAndFound) MakeLostAndFoundRow(row, true, scratch);
    return true;
}

}  // namespace pw::format2
