#pragma once
// One table load, for both file formats. The loader owns what every load does the same
// way: the stop request, counting first for the progress bar, the rows of the table's
// tree, then those of its pages cut off from the tree (a row found there again is left
// out), the lost-and-found table, the damage told in one log line at the end. A format
// supplies how its tree is walked and its cells read (TableRowSource) and hands each
// cell it found to FoundRows.

#include <cstdint>
#include <string>
#include <vector>

#include "core/delivered_rows.h"
#include "core/load_options.h"
#include "core/orphan_pages.h"
#include "core/overflow_chain.h"
#include "core/page_source.h"
#include "core/row.h"
#include "core/sqlite_base.h"
#include "core/walk_damage.h"

namespace pw {

// What a load could not read beyond what the walk met, told in the same log line.
struct LoadDamage {
    uint64_t damagedRows = 0;
    uint64_t lostCells = 0;  // cells whose record could not be read at all
    // Reached, but not a page of the table's b-tree; child numbers outside the file or to
    // a page already read; overflow pages another row had used.
    WalkDamage walk;

    DamageLine Describe(const std::string& table) const;
};

// One cell a format read: where it is, whether a record came of it, and the overflow
// scratch its payload was gathered in.
struct FoundCell {
    RowLocator where;
    const OverflowScratch& payload;
    bool read = false;        // a record could be read: the row holds it
    bool payloadCut = false;  // the payload ran off its page or its overflow chain broke
    uint32_t offset = 0;      // the cell's first byte within its page
};

// The loader's side of a walk: the format asks before each cell whether to go on, and
// hands over what the cell gave.
class FoundRows {
  public:
    // What becomes of a row delivered before: delivered again (no cut-off pages to
    // compare with), remembered (the tree, when cut-off pages follow), or left out
    // (rows of cut-off pages).
    enum class Repeats { Deliver, Remember, Skip };

    FoundRows(sqlite_base& engine, LoadProgress& progress, RowSink& sink)
        : engine_(engine), progress_(progress), sink_(sink) {}

    // Asked before each cell: false on a stop request, else one step of the bar.
    bool Continue() {
        if (progress_.StopRequested()) return false;
        progress_.Step();
        return true;
    }
    // One cell's row to the sink, or the cell counted as lost. The first payload cut
    // short in a load is also shown to the user, once.
    void Take(const FoundCell& cell, const RowView& row);

    bool StopRequested() const { return progress_.StopRequested(); }
    void SetRepeats(Repeats repeats) { repeats_ = repeats; }
    // The cells that follow lie on pages cut off from the table's tree.
    void ReadingCutOffPages() { cutOff_ = true; }
    // What the walk met: unreadable pages, broken links.
    WalkDamage& walkDamage() { return damage.walk; }

    LoadDamage damage;

  private:
    sqlite_base& engine_;
    LoadProgress& progress_;
    RowSink& sink_;
    DeliveredRows delivered_;
    Repeats repeats_ = Repeats::Deliver;
    bool cutShown_ = false;
    bool cutOff_ = false;
};

// The half of a table load that knows a file format.
class TableRowSource {
  public:
    virtual ~TableRowSource() = default;

    // The cells of the table's tree, for the progress range of a load that counts first.
    virtual uint64_t CountTreeRows(const TableInfo& table, uint64_t rootPage) = 0;
    // Told once the rows are counted (a format may log the count).
    virtual void Counted(const std::string& /*table*/, uint64_t /*total*/) {}
    // The pages every read of the load goes through.
    virtual const PageSource& Pages() const = 0;
    // False when the file cannot give rows at all (no text encoding it knows).
    virtual bool Ready() const { return true; }
    // Every cell of the table's tree in key order, each handed to rows; false when a
    // stop ended it. Damage met on the way goes to rows.walkDamage().
    virtual bool ReadTree(const TableInfo& table, uint64_t rootPage, FoundRows& rows) = 0;
    // Every cell of the listed pages (cut off from their tree), read with the columns of
    // table, each page's cells in order and no child followed; false when a stop ended it.
    virtual bool ReadPages(const std::vector<uint32_t>& pages, const TableInfo& table,
                           FoundRows& rows) = 0;
};

// Lists the rows of load's table to sink. orphans are the engine's cut-off pages.
void LoadTable(sqlite_base& engine, const OrphanPages& orphans, const TableLoad& load,
               TableRowSource& source, RowSink& sink);

}  // namespace pw
