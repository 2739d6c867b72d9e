#pragma once
// Pages cut off from their tree. In a sound file every b-tree page hangs below the
// schema's root or a table's or index's root, or lies on the freelist. When an interior
// page or a root is damaged, the pages below it are cut off from their tree but their
// cells are intact: each engine finds such pages of its format, and this gives each back
// to the table it belongs to, so a damaged branch costs only the damaged page itself.
//
// Which table a page belongs to is told by the file itself where it can (the pointer
// map of an auto-vacuum file names each page's parent), else by how its records fit each
// table's columns: the table that most of its records fit, and fit best. A page whose
// records fit no table is "lost": its rows are listed under a table of their own per
// shape (core/lost_shapes.h), "lost_and_found_1", "lost_and_found_2", ..., with the
// page and rowid of each before its values.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/lost_shapes.h"
#include "core/row.h"
#include "core/schema_collector.h"
#include "core/tree_walk.h"

namespace pw {

// How well one record fits one table; compare fits with operator<, a higher one fits
// better.
struct RecordFit {
    bool fits = false;
    bool allColumns = false;  // as many values as the table stores
    uint32_t unusual = 0;     // values of a kind the column seldom holds
    uint32_t expected = 0;    // values of a kind the column holds

    friend bool operator<(const RecordFit& a, const RecordFit& b) {
        if (a.fits != b.fits) return !a.fits;
        if (a.allColumns != b.allColumns) return !a.allColumns;
        if (a.unusual != b.unusual) return a.unusual > b.unusual;
        return a.expected < b.expected;
    }
};

// How well the records of one page fit one table.
struct PageFit {
    uint32_t fitting = 0;     // records that fit
    uint32_t allColumns = 0;  // of those, records that fill every column
    uint64_t unusual = 0;
    uint64_t expected = 0;

    void Add(const RecordFit& fit) {
        if (!fit.fits) return;
        ++fitting;
        allColumns += fit.allColumns;
        unusual += fit.unusual;
        expected += fit.expected;
    }
    friend bool operator<(const PageFit& a, const PageFit& b) {
        if (a.fitting != b.fitting) return a.fitting < b.fitting;
        if (a.allColumns != b.allColumns) return a.allColumns < b.allColumns;
        if (a.unusual != b.unusual) return a.unusual > b.unusual;
        return a.expected < b.expected;
    }
    friend bool operator==(const PageFit&, const PageFit&) = default;
};

// What the records of one cut-off page say about where it belongs.
struct PageEvidence {
    uint32_t page = 0;
    uint64_t cells = 0;    // cells the page lists
    uint32_t records = 0;  // records that could be read
    uint32_t schemaRecords = 0;
    int64_t firstRowid = 0;
    size_t mostColumns = 0;     // the most values one of its records stores
    ColumnClasses classes;      // what its records hold in each column
    bool indexLeaf = false;     // an index page: judged by shape alone, fits no table
    std::vector<PageFit> fits;  // per table, at the table's position
    // The table the file itself names for the page, if it names one.
    std::optional<size_t> named;

    bool MostlySchema() const { return schemaRecords * 2 > records; }
    bool MostlyFits(size_t table) const { return fits[table].fitting * 2 > records; }
};

struct OrphanPages {
    // Per table, at the table's position in the engine's list: its cut-off pages in the
    // order of their first rowid, and the cells they hold.
    std::vector<std::vector<uint32_t>> ofTable;
    std::vector<uint64_t> cellsOfTable;
    // Pages that hold schema records (the schema's own tree was damaged).
    std::vector<uint32_t> schema;
    // Pages whose records fit no table, grouped by shape: one lost-and-found table each.
    std::vector<LostShape> lost;
    // Pages that no walk reaches and the freelist does not hold, laid out as the tree
    // pages of the format, that give no table a row: a leaf emptied by deletes, a page
    // whose cells cannot be read. Only their free bytes are left to search, for deleted
    // records. Ascending.
    std::vector<uint32_t> unreachable;
    // The cut-off cells of the table each root page names, once the tables are known.
    std::unordered_map<uint64_t, uint64_t> cellsOfRoot;

    const std::vector<uint32_t>& Of(size_t table) const {
        static const std::vector<uint32_t> none;
        return table < ofTable.size() ? ofTable[table] : none;
    }
    uint64_t CellsOf(size_t table) const {
        return table < cellsOfTable.size() ? cellsOfTable[table] : 0;
    }
    size_t Count() const;
};

// The pages that walks from the roots reach. Each engine walks the schema's root and
// every table's root through one walk, so a page two roots claim counts once; what is
// left (not reached, not on the freelist) is the candidates for cut-off pages.
class ReachedPages {
  public:
    explicit ReachedPages(uint64_t pageCount) : reached_(pageCount + 1, false), walk_(pageCount) {}

    // Walks from root; listChildren(page, children) reads one page, appends its children
    // and returns false when the page is not one of the tree (unreadable, or of another
    // kind). True when the walk met damage: such a page, or a child that is missing,
    // out of range or reached already.
    template <class ListChildren>
    bool WalkFrom(uint64_t root, ListChildren&& listChildren) {
        const uint64_t skippedBefore = walk_.skipped();
        bool strange = false;
        walk_.Run(root, [&](uint64_t page, std::vector<uint64_t>& children) {
            reached_[page] = true;
            strange = !listChildren(page, children) || strange;
            return true;
        });
        return strange || walk_.skipped() != skippedBefore;
    }

    void Mark(uint64_t page) {
        if (page < reached_.size()) reached_[page] = true;
    }
    bool Reached(uint64_t page) const { return page < reached_.size() && reached_[page]; }

  private:
    std::vector<bool> reached_;
    TreeWalk walk_;
};

// The first value of a schema record: the kind of object it creates.
bool IsSchemaObjectType(std::string_view type);

// Gives cut-off pages to tables as their evidence comes in.
class OrphanSorter {
  public:
    // eligible: the tables whose rows such pages can hold. damagedWalk: the tables whose
    // walk met damage; between equal fits, such a table wins.
    OrphanSorter(std::vector<bool> eligible, std::vector<bool> damagedWalk);

    // A page that gives no table a row (none of its records could be read) is kept as
    // unreachable.
    void Add(const PageEvidence& page);
    // A freelist page: when its records fit no table, it joins the lost shapes as a page
    // of deleted records (LostShape::freedPages). A table they fit (eligible or not, a
    // dropped one too) finds them itself.
    void AddFreed(const PageEvidence& page);
    // A page of the format's tree layout that lists no cells.
    void AddEmpty(uint32_t page) { found_.unreachable.push_back(page); }
    OrphanPages Finish();

  private:
    std::optional<size_t> OwnerOf(const PageEvidence& page) const;

    std::vector<bool> eligible_;
    std::vector<bool> damagedWalk_;
    OrphanPages found_;
    LostShapeGrouping lost_;
    std::vector<std::vector<std::pair<int64_t, uint32_t>>> byRowid_;
};

// Finds the cut-off pages once the schema is read. Schema pages among them go to
// readSchemaLeaves, which may add tables (the search then runs again, as those tables
// reach their own pages now); pages that fit no table get a lost-and-found table per shape.
void RecoverOrphanPages(sqlite_base& engine, OrphanPages& orphans,
                        const std::function<OrphanPages()>& find,
                        const std::function<void(const std::vector<uint32_t>&)>& readSchemaLeaves,
                        const SchemaDialect& dialect);

// The cut-off pages whose rows a table lists (the lost pages of its shape for a
// lost-and-found table), and the cells they hold.
struct CutOffRows {
    const std::vector<uint32_t>& pages;
    uint64_t cells;
};
CutOffRows CutOffRowsOf(const sqlite_base& engine, const OrphanPages& orphans,
                        const TableInfo& table);
// The cells of the cut-off pages of the table a root page names; 0 names the
// lost-and-found tables, all of them together.
uint64_t CutOffCellsOfRoot(const sqlite_base& engine, const OrphanPages& orphans,
                           uint64_t rootPage);

// The freelist pages whose records a lost-and-found table lists as its deleted rows.
const std::vector<uint32_t>& FreedPagesOf(const OrphanPages& orphans, const TableInfo& table);

// The values a lost-and-found table's records store: as many as its widest record.
size_t LostColumnCount(const OrphanPages& orphans, const TableInfo& table);
// A lost-and-found table's columns for its records: unnamed and untyped.
TableInfo LostRecordColumns(const OrphanPages& orphans, const TableInfo& table);

// Whether a lost-and-found table lists the cells of index pages, which have no rowid.
bool ListsIndexCells(const OrphanPages& orphans, const TableInfo& table);

// A row of a page that fits no table as the lost-and-found table lists it: its page and
// the rowid its cell gave (NULL for an index cell, which has none), then the record's
// values.
void LostAndFoundValues(const RowView& row, bool withRowid, std::vector<Value>& out);

// Turns a row decoded again from its locator into the lost-and-found table's row; the
// values stay in scratch.
void MakeLostAndFoundRow(RowView& row, bool withRowid, RowScratch& scratch);

// Rows of pages that fit no table, as the lost-and-found table lists them. The rowid the
// sink sees is a count, since cells of different tables may carry the same rowid.
class LostAndFoundRows : public RowSink {
  public:
    explicit LostAndFoundRows(RowSink& next, bool withRowid = true)
        : next_(next), withRowid_(withRowid) {}
    void OnRow(const RowView& row) override;

  private:
    RowSink& next_;
    bool withRowid_;
    std::vector<Value> values_;
    int64_t count_ = 0;
};

}  // namespace pw
