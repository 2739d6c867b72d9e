#include "core/table_loader.h"

#include <optional>

#include "core/virtual_table_rows.h"

namespace pw {

DamageLine LoadDamage::Describe(const std::string& table) const {
    DamageLine line("Table " + table);
    line.Count(damagedRows, "damaged row", "damaged rows");
    line.Count(lostCells, "unreadable cell", "unreadable cells");
    walk.AddTo(line);
    return line;
}

void FoundRows::Take(const FoundCell& cell, const RowView& row) {
    engine_.cutChains.NoteIfCut(cell.where, cell.payload, damage.walk.reusedOverflowPages);
    if (!cell.read) {
        ++damage.lostCells;
        return;
    }
    if (repeats_ == Repeats::Skip && !delivered_.Insert(row)) return;
    if (repeats_ == Repeats::Remember) delivered_.Add(row);
    damage.damagedRows += row.damaged;
    if (cutOff_) {
        RowView found = row;
        found.cutOff = true;
        sink_.OnRow(found);
    } else {
        sink_.OnRow(row);
    }
    if (cell.payloadCut && !cutShown_) {
        cutShown_ = true;
        engine_.host->Report(
            {DiagnosticKind::ReadFailed, cell.where.page, cell.offset, "Error in reading"});
    }
}

namespace {

// The rows of the table's tree, then those of its cut-off pages; false when a stop ended
// them. Rows found again on cut-off pages are left out; the tree's are noted for that.
bool ReadRows(Host& host, const TableLoad& load, const CutOffRows& cutOff, bool readsCutOff,
              const TableInfo& lostColumns, TableRowSource& source, FoundRows& rows) {
    const TableInfo& table = *load.table;
    const bool readsTree = !table.lostAndFound;
    const bool compare = readsTree && readsCutOff;
    if (readsTree) {
        rows.SetRepeats(compare ? FoundRows::Repeats::Remember : FoundRows::Repeats::Deliver);
        if (!source.ReadTree(table, load.rootPage, rows)) return false;
    }
    if (!readsCutOff) return true;
    rows.SetRepeats(compare ? FoundRows::Repeats::Skip : FoundRows::Repeats::Deliver);
    rows.ReadingCutOffPages();
    if (!source.ReadPages(cutOff.pages, readsTree ? table : lostColumns, rows)) return false;
    if (compare)
        host.AddLogLine("Table " + load.tableName + ": rows from " +
                        std::to_string(cutOff.pages.size()) +
                        " pages cut off from the table's tree");
    return true;
}

}  // namespace

void LoadTable(sqlite_base& engine, const OrphanPages& orphans, const TableLoad& load,
               TableRowSource& source, RowSink& sink) {
    // A virtual table has no tree: its rows come from the tables its module keeps.
    if (load.table && load.table->IsVirtual()) return LoadVirtualTableRows(engine, load, sink);
    Host& host = *engine.host;
    LoadProgress progress(host, load.options);
    if (progress.StopRequested() || !load.table) return;
    const TableInfo& table = *load.table;
    // Its root page is free, or another table's by now.
    if (table.dropped) return;
    // The lost-and-found table has no tree of its own: its rows are those of the pages
    // that fit no table. A WITHOUT ROWID table's rows live in an index b-tree, which no
    // cut-off table leaf belongs to.
    const CutOffRows cutOff = CutOffRowsOf(engine, orphans, table);
    const bool readsTree = !table.lostAndFound;
    const bool readsCutOff = !cutOff.pages.empty() && !table.withoutRowid;

    uint64_t total = 0;
    if (progress.DrivesBar()) {
        total = (readsTree ? source.CountTreeRows(table, load.rootPage) : 0) + cutOff.cells;
        source.Counted(load.tableName, total);
        progress.Start(total);
    }
    // A root outside the file, and no cut-off page to read instead: nothing to list.
    if (readsTree && !source.Pages().Contains(load.rootPage) && cutOff.pages.empty()) {
        host.Report({DiagnosticKind::Corrupted, load.rootPage, 0, "File is corrupted"});
        return;
    }
    if (!source.Ready()) return;

    // Index cells carry no rowid to list.
    LostAndFoundRows lostRows(sink, !ListsIndexCells(orphans, table));
    FoundRows rows(engine, progress, readsTree ? sink : static_cast<RowSink&>(lostRows));
    const TableInfo lostColumns = readsTree ? TableInfo() : LostRecordColumns(orphans, table);
    const bool stopped = !ReadRows(host, load, cutOff, readsCutOff, lostColumns, source, rows);
    const DamageLine line = rows.damage.Describe(load.tableName);
    if (line.Any()) host.AddLogLine(line.text());
    if (stopped) progress.Fill();
    engine.ReportLostFileData();
}

}  // namespace pw
