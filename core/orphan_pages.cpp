/*
 * Sorts b-tree pages cut off from their tree to the tables they belong to, and gives those that
 * fit no table lost-and-found tables, one per record shape. OrphanSorter takes one PageEvidence
 * per page through Add or AddFreed and yields an OrphanPages at Finish. RecoverOrphanPages runs
 * that search, lets schema pages add tables and searches again. It then adds the lost-and-found
 * tables and counts cut-off cells per root. The other functions answer per table from that
 * OrphanPages.
 */
#include "core/orphan_pages.h"

#include <algorithm>
#include <string>

#include "core/sql_tokenizer.h"

namespace pw {
namespace {

// The first name "lost_and_found_N" from suffix on that no table of the engine has.
std::string FreeTableName(const sqlite_base& engine, int& suffix) {
    // suffix stays at the name returned, so the next call starts there and moves on only once that
    // name is among the engine's tables.
    for (;; ++suffix) {
        const std::string name = "lost_and_found_" + std::to_string(suffix);
        bool taken = false;
        // Case is ignored: Lost_And_Found_1 also takes suffix 1.
        for (const TableInfo& table : engine.schema().tables())
            taken = taken || EqualsIgnoringCase(table.name, name);
        if (!taken) return name;
    }
}

// A table of its own for the rows of one shape of lost pages: their page, their rowid,
// then c0, c1, ... as wide as the widest record. The columns stay untyped, so that the
// rebuilt table keeps every value as it was stored.
void AddLostAndFoundTables(sqlite_base& engine, const OrphanPages& orphans,
                           const SchemaDialect& dialect) {
    int suffix = 1;
    for (size_t s = 0; s < orphans.lost.size(); ++s) {
        std::string sql =
            "CREATE TABLE " + FreeTableName(engine, suffix) + " (page INTEGER, rowid INTEGER";
        // A shape three values wide gives page INTEGER, rowid INTEGER, c0, c1, c2.
        for (size_t i = 0; i < orphans.lost[s].columns(); ++i) sql += ", c" + std::to_string(i);
        sql += ")";
        // s goes along with the source; LostShapeOf later finds a table's shape by its lostShape
        // index into orphans.lost.
        SchemaCollector(engine).Add(sql, 0, dialect, TableSource::LostAndFound, s);
    }
}

const LostShape* LostShapeOf(const OrphanPages& orphans, const TableInfo& table) {
    // Null for a table that is not lost-and-found, or whose shape index is out of range.
    return table.lostAndFound && table.lostShape < orphans.lost.size()
               ? &orphans.lost[table.lostShape]
               : nullptr;
}

uint64_t LostPageCount(const OrphanPages& orphans) {
    uint64_t count = 0;
    for (const LostShape& shape : orphans.lost) count += shape.pages.size();
    return count;
}

// Counting rows asks this once per table: answered from a table scan each time, a
// schema of many tables would cost their count squared. A root that several tables
// name answers for the first of them; 0 names the lost-and-found tables where there are
// any, even before a table whose own root reads 0 (a damaged schema record).
void IndexCellsByRoot(const sqlite_base& engine, OrphanPages& orphans) {
    orphans.cellsOfRoot.clear();
    bool lostAndFound = false;
    uint64_t lostCells = 0;
    for (const TableInfo& table : engine.schema().tables()) {
        const uint64_t cells = CutOffRowsOf(engine, orphans, table).cells;
        // emplace leaves an existing key alone, so the first table with a given root keeps it.
        orphans.cellsOfRoot.emplace(table.rootPage, cells);
        lostAndFound = lostAndFound || table.lostAndFound;
        if (table.lostAndFound) lostCells += cells;
    }
    if (lostAndFound) orphans.cellsOfRoot[0] = lostCells;
}

}  // namespace

bool IsSchemaObjectType(std::string_view type) {
    for (std::string_view known : {"table", "index", "view", "trigger"})
        if (EqualsIgnoringCase(type, known)) return true;
    return false;
}

size_t OrphanPages::Count() const {
    size_t count = schema.size() + LostPageCount(*this);
    for (const auto& pages : ofTable) count += pages.size();
    return count;
}

OrphanSorter::OrphanSorter(std::vector<bool> eligible, std::vector<bool> damagedWalk)
    : eligible_(std::move(eligible)),
      damagedWalk_(std::move(damagedWalk)),
      byRowid_(eligible_.size()) {
    // Sized to the table count so Of and CellsOf answer by position, empty for tables no page
    // joined.
    found_.ofTable.resize(eligible_.size());
    found_.cellsOfTable.resize(eligible_.size());
}

// A named table needs just one fitting record, a lower bar than the majority others must clear: 2
// fitting records of 10 still win it the page.
std::optional<size_t> OrphanSorter::OwnerOf(const PageEvidence& page) const {
    // The file's own word is taken unless the records deny it.
    if (page.named && *page.named < eligible_.size() && eligible_[*page.named] &&
        page.fits[*page.named].fitting > 0)
        return page.named;
    std::optional<size_t> owner;
    for (size_t t = 0; t < eligible_.size(); ++t) {
        // Competitors need more than half the records to fit: 6 of 10 qualifies, 5 does not.
        if (!eligible_[t] || !page.MostlyFits(t)) continue;
        if (!owner) {
            owner = t;
            continue;
        }
        const PageFit& best = page.fits[*owner];
        const PageFit& other = page.fits[t];
        // A better fit takes over; on an equal one, a table whose walk met damage beats one whose
        // walk did not, else the earlier table stays.
        if (best < other || (best == other && damagedWalk_[t] && !damagedWalk_[*owner])) owner = t;
    }
    return owner;
}

void OrphanSorter::Add(const PageEvidence& page) {
    // Unreadable pages are settled first, before any fit is judged.
    if (page.records == 0) {
        found_.unreachable.push_back(page.page);
        return;
    }
    // Index leaves skip the table search: they fit no table and go by shape.
    if (page.indexLeaf) {
        lost_.Add(page.page, page.cells, page.classes.Of(page.mostColumns), true);
    } else if (page.MostlySchema()) {
        found_.schema.push_back(page.page);
    } else if (std::optional<size_t> owner = OwnerOf(page)) {
        byRowid_[*owner].emplace_back(page.firstRowid, page.page);
        found_.cellsOfTable[*owner] += page.cells;
    } else {
        lost_.Add(page.page, page.cells, page.classes.Of(page.mostColumns), false);
    }
}

void OrphanSorter::AddFreed(const PageEvidence& page) {
    // Empty, index and schema pages do not join the freed shapes.
    if (page.records == 0 || page.indexLeaf || page.MostlySchema()) return;
    // Any table its records fit finds them itself, a dropped one too.
    for (size_t t = 0; t < page.fits.size(); ++t)
        if (page.MostlyFits(t)) return;
    lost_.Add(page.page, 0, page.classes.Of(page.mostColumns), false, true);
}

OrphanPages OrphanSorter::Finish() {
    for (size_t t = 0; t < byRowid_.size(); ++t) {
        // Pairs sort by first rowid, then page number, giving each table its pages in rowid order.
        std::sort(byRowid_[t].begin(), byRowid_[t].end());
        for (const auto& [rowid, page] : byRowid_[t]) found_.ofTable[t].push_back(page);
    }
    found_.lost = lost_.Finish();
    std::sort(found_.unreachable.begin(), found_.unreachable.end());
    return std::move(found_);
}

void RecoverOrphanPages(sqlite_base& engine, OrphanPages& orphans,
                        const std::function<OrphanPages()>& find,
                        const std::function<void(const std::vector<uint32_t>&)>& readSchemaLeaves,
                        const SchemaDialect& dialect) {
    orphans = find();
    if (!orphans.schema.empty()) {
        engine.host->AddLogLine("Schema: " + std::to_string(orphans.schema.size()) +
                                " pages cut off from the schema's tree were read");
        const size_t tablesBefore = engine.schema().tables().size();
        readSchemaLeaves(orphans.schema);
        // A second search runs only when the table count changed; otherwise the first result
        // stands.
        if (engine.schema().tables().size() != tablesBefore) orphans = find();
    }
    // Counted after schema recovery, so tables past this count are the lost-and-found ones added
    // next, named in the log below.
    const size_t tablesBefore = engine.schema().tables().size();
    AddLostAndFoundTables(engine, orphans, dialect);
    IndexCellsByRoot(engine, orphans);
    // Schema pages were logged above, so only table pages and lost pages count here.
    const size_t cutOff = orphans.Count() - orphans.schema.size();
    if (cutOff) {
        std::string line = std::to_string(cutOff) + " table pages are cut off from their tree";
        if (!orphans.lost.empty()) {
            line += "; " + std::to_string(LostPageCount(orphans)) +
                    " of them fit no table and are listed by shape under ";
            for (size_t t = tablesBefore; t < engine.schema().tables().size(); ++t)
                line += (t == tablesBefore ? "" : ", ") + engine.schema().tables()[t].name;
        }
        engine.host->AddLogLine(line);
    }
    std::string freedTables;
    uint64_t freedPages = 0;
    // Only the lost-and-found tables are scanned, each named once with all its freed pages.
    for (size_t t = tablesBefore; t < engine.schema().tables().size(); ++t) {
        const TableInfo& table = engine.schema().tables()[t];
        if (FreedPagesOf(orphans, table).empty()) continue;
        freedPages += FreedPagesOf(orphans, table).size();
        freedTables += (freedTables.empty() ? "" : ", ") + table.name;
    }
    if (freedPages)
        engine.host->AddLogLine(
            std::to_string(freedPages) +
            " freelist pages hold records that fit no table; they are listed by "
            "shape as the deleted rows of " +
            freedTables);
}

CutOffRows CutOffRowsOf(const sqlite_base& engine, const OrphanPages& orphans,
                        const TableInfo& table) {
    static const std::vector<uint32_t> none;
    // A lost-and-found table has no table position; its shape's pages and cells answer, or none.
    if (table.lostAndFound) {
        const LostShape* shape = LostShapeOf(orphans, table);
        return shape ? CutOffRows{shape->pages, shape->cells} : CutOffRows{none, 0};
    }
    const size_t position = engine.schema().PositionOf(table);
    return {orphans.Of(position), orphans.CellsOf(position)};
}

// The engine goes unused; a root missing from the map IndexCellsByRoot filled gives 0.
uint64_t CutOffCellsOfRoot(const sqlite_base&, const OrphanPages& orphans, uint64_t rootPage) {
    auto found = orphans.cellsOfRoot.find(rootPage);
    return found == orphans.cellsOfRoot.end() ? 0 : found->second;
}

const std::vector<uint32_t>& FreedPagesOf(const OrphanPages& orphans, const TableInfo& table) {
    static const std::vector<uint32_t> none;
    const LostShape* shape = LostShapeOf(orphans, table);
    return shape ? shape->freedPages : none;
}

size_t LostColumnCount(const OrphanPages& orphans, const TableInfo& table) {
    const LostShape* shape = LostShapeOf(orphans, table);
    return shape ? shape->columns() : 0;
}

TableInfo LostRecordColumns(const OrphanPages& orphans, const TableInfo& lostTable) {
    TableInfo table;
    // Only the record's values, one column each in storage order 0, 1, 2...; the page and rowid
    // columns are prepended elsewhere.
    for (size_t i = 0; i < LostColumnCount(orphans, lostTable); ++i) {
        table.columns.emplace_back();
        table.storageOrder.push_back(static_cast<int>(i));
    }
    // Index cells: a format reads them from index pages, with no rowid.
    table.withoutRowid = ListsIndexCells(orphans, lostTable);
    return table;
}

bool ListsIndexCells(const OrphanPages& orphans, const TableInfo& table) {
    const LostShape* shape = LostShapeOf(orphans, table);
    return shape && shape->indexCells;
}

void LostAndFoundValues(const RowView& row, bool withRowid, std::vector<Value>& out) {
    // A row on page 7 with rowid 42 and values a, b becomes 7, 42, a, b; without a rowid, 7, NULL,
    // a, b.
    PrependValues(
        {Value::Integer(row.where.page), withRowid ? Value::Integer(row.rowid) : Value::Null()},
        row.values, out);
}

void MakeLostAndFoundRow(RowView& row, bool withRowid, RowScratch& scratch) {
    // Values point into scratch's blocks or the file, never into its list of values.
    std::vector<Value> values;
    // Built apart and swapped in, so the list row.values reads from is never written mid-read, and
    // scratch keeps the storage row.values ends up viewing.
    LostAndFoundValues(row, withRowid, values);
    scratch.values.swap(values);
    row.values = scratch.values;
}

void LostAndFoundRows::OnRow(const RowView& row) {
    RowView shown = row;
    // Rows get 1, 2, 3... in arrival order; the cell's own rowid still lands in the second value,
    // read from row.
    shown.rowid = ++count_;
    LostAndFoundValues(row, withRowid_, values_);
    shown.values = values_;
    next_.OnRow(shown);
}

}  // namespace pw
