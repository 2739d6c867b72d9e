/*
 * Default behaviour for an engine: most operations do nothing or report nothing found, for a
 * derived engine to replace. The shared pieces are real: counting rows by table position or by
 * table kind, the column type and identifier rules that defer to the free functions, and the load
 * arguments built from the scanned schema.
 */
#include "core/sqlite_base.h"

#include "core/column_types.h"
#include "core/orphan_pages.h"
#include "core/virtual_table_rows.h"

namespace pw {

bool sqlite_base::BuildRepairedDatabase(const RepairRequest&) {
    // Reports success without writing anything.
    return true;
}
void sqlite_base::ScanSchema(const std::string&) {}
void sqlite_base::LoadTableRows(const TableLoad&, RowSink&) {}
void sqlite_base::LoadDeletedRows(const TableLoad&, RowSink&) {}

void sqlite_base::LoadHistoryRows(const TableLoad&, HistorySink&) {}

// Each table named by its position in tables.
uint64_t sqlite_base::CountCheckedTableRows(const std::vector<int64_t>& positions) {
    uint64_t sum = 0;
    for (int64_t data : positions) {
        // Negative or out-of-range positions are skipped. With three tables, {-1, 0, 5} counts
        // only table 0.
        if (data < 0 || static_cast<uint64_t>(data) >= schema_.tables().size()) continue;
        sum += CountRowsOf(schema_.tables()[static_cast<size_t>(data)]);
    }
    return sum;
}
void sqlite_base::ExportTableRows(const TableLoad&, RowSink&) {}
uint64_t sqlite_base::CountTableRows(const std::string&, uint64_t) {
    return 0;
}
uint64_t sqlite_base::CountRowsOf(const TableInfo& table) {
    // Virtual tables are counted through their module's tables, ordinary tables by their root page
    // (0 rows here unless CountTableRows is overridden), and lost-and-found tables from the
    // cut-off pages, or 0 when there are none.
    if (table.IsVirtual()) return CountVirtualTableRows(*this, table);
    if (!table.lostAndFound) return CountTableRows(host->file.path, table.rootPage);
    const OrphanPages* orphans = CutOffPages();
    return orphans ? CutOffRowsOf(*this, *orphans, table).cells : 0;
}

// Both engines name and type columns the same way, so the shared versions live here.
std::string sqlite_base::MapColumnType(std::string type) const {
    return pw::MapColumnType(type);
}
bool sqlite_base::IsKnownColumnType(std::string type) const {
    return pw::IsKnownColumnType(type);
}
std::string sqlite_base::CleanIdentifier(std::string name) const {
    return pw::CleanIdentifier(name);
}

bool sqlite_base::DecodeRow(const TableInfo&, RowLocator, RowScratch&, RowView&) const {
    return false;
}

TableLoad sqlite_base::LoadFor(size_t tableIndex, LoadOptions options) const {
    TableLoad load;
    load.options = options;
    // An out-of-range index leaves table null, which a load treats as nothing to list.
    if (tableIndex >= schema_.tables().size()) return load;
    const TableInfo& table = schema_.tables()[tableIndex];
    load.path = host->file.path;
    load.rootPage = table.rootPage;
    load.tableName = table.name;
    // Points into schema_, which stays unchanged after the scan.
    load.table = &table;
    return load;
}

}  // namespace pw
