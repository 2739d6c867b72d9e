// Table loading of the format 3 engine: the walk of a table's b-tree, the rows of
// every leaf in b-tree order, then the rows of its leaves cut off from the tree;
// progress and stop, and the row counts that go with it.

#include <optional>
#include <string>

#include "core/delivered_rows.h"
#include "core/orphan_pages.h"
#include "core/tree_walk.h"
#include "format3/index_page.h"
#include "format3/row_delivery.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_columns.h"
#include "format3/table_leaf.h"
#include "format3/table_walk.h"
#include "writer/repaired_database.h"

namespace pw::format3 {
namespace {

constexpr const char* kFileCorrupted = "File is corrupted";

// The rows of the table leaves of one load, each cell decoded and delivered with a
// progress step and a stop check.
class LeafRows {
  public:
    // What becomes of a row delivered before: delivered again (no cut-off pages to
    // compare with), remembered (the walk, when cut-off pages follow), or left out (rows
    // of cut-off pages).
    enum class Repeats { Deliver, Remember, Skip };

    LeafRows(sqlite_ver3& engine, const RowDecoder& decoder, RowDelivery& delivery)
        : engine_(engine), decoder_(decoder), delivery_(delivery), release_(decoder.pages) {
        // The walk and the cut-off leaves each give an overflow page to one row: a stale
        // copy of a leaf still reads the chains its rows share with the live ones.
        treePayload_.ClaimPagesOnce(decoder.pages.pageCount());
        cutOffPayload_.ClaimPagesOnce(decoder.pages.pageCount());
    }

    // Delivers the cells of leaf, read from page; false on a stop request.
    bool Deliver(std::span<const uint8_t> bytes, uint64_t page, const TableLeaf& leaf,
                 Repeats repeats, DeliveredRows& delivered) {
        // A load reads each leaf once: a mapped file need not keep the ones behind it.
        release_.PageRead();
        PayloadScratch& payload = repeats == Repeats::Skip ? cutOffPayload_ : treePayload_;
        for (size_t cell = 0; cell < leaf.cellCount(); ++cell) {
            if (engine_.host->StopRequested()) return false;
            engine_.ReportRowProgress();
            const CellAt at = leaf.Cell(page, cell);
            const RowDecoder::Outcome outcome =
                decoder_.Decode(bytes, at, false, payload, scratch_, row_);
            engine_.cutChains.NoteIfCut(at.where, payload,
                                        delivery_.damage.walk.reusedOverflowPages);
            if (outcome.delivered && repeats == Repeats::Skip && !delivered.Insert(row_)) continue;
            if (outcome.delivered && repeats == Repeats::Remember) delivered.Add(row_);
            delivery_.Take(outcome, row_);
        }
        return true;
    }

  private:
    sqlite_ver3& engine_;
    const RowDecoder& decoder_;
    RowDelivery& delivery_;
    PayloadScratch treePayload_;
    PayloadScratch cutOffPayload_;
    RowScratch scratch_;
    RowView row_;
    ReleasePacer release_;
};

}  // namespace

bool sqlite_ver3::BuildRepairedDatabase(const std::string& path) {
    return WriteRepairedDatabase(*this, path, Format3RepairStyle(*this));
}

void sqlite_ver3::LoadTableRows(const TableLoad& load, RowSink& sink) {
    if (host->StopRequested()) return;
    rowTotal = 0;
    TableInfo counted;
    const TableInfo& table =
        load.table ? *load.table : (counted = TableFromCount(load.columnCount, load.keyMark));
    // Its root page is free, or another table's by now.
    if (table.dropped) return;
    const CutOffRows cutOff = CutOffRowsOf(*this, orphans, table);

    uint64_t total = 0;
    const bool gridLoad = progressPosition == 0 && !writeRows;
    if (gridLoad) {
        total = (table.lostAndFound ? 0 : CountLeafCells(load.rootPage)) + cutOff.cells;
        rowTotal = total;
        host->SetProgressRange(total);
        progressPosition = 1;
    }

    const PageSource pages = Pages();
    if (!table.lostAndFound && !pages.Contains(load.rootPage) && cutOff.pages.empty()) {
        host->ShowMessage(MessageBox::Application(kFileCorrupted));
        return;
    }
    const TextEncoding encoding = Encoding();
    if (encoding == TextEncoding::None) return;
    if (table.withoutRowid) {
        // Its rows live in an index b-tree, keyed by the primary key.
        LoadIndexTreeRows(load, table, sink, gridLoad, total);
        return;
    }
    if (ListsIndexCells(orphans, table)) {
        LoadLostIndexCells(load, table, cutOff.pages, sink);
        return;
    }

    // The lost-and-found table lists the records of its pages, unnamed, after where each
    // lies; it has no tree of its own, and its pages may hold records of any table.
    LostAndFoundRows lostRows(sink);
    const TableInfo lostColumns =
        table.lostAndFound ? LostRecordColumns(orphans, table) : TableInfo();
    const TableColumns columns(table.lostAndFound ? lostColumns : table);
    const RowDecoder decoder{pages, UsableSize(), encoding, &columns};
    RowDelivery delivery(*host, table.lostAndFound ? static_cast<RowSink&>(lostRows) : sink);
    LeafRows rows(*this, decoder, delivery);
    DeliveredRows delivered;
    // Rows found again on cut-off pages are left out; the walk's are noted for that.
    const bool compare = !cutOff.pages.empty() && !table.lostAndFound;
    const TableWalkResult walk = WalkTableLeavesAndCutOff(
        *host, pages, table.lostAndFound ? std::nullopt : std::optional<uint64_t>(load.rootPage),
        cutOff.pages, decoder.usableSize,
        [&](uint64_t page, std::span<const uint8_t> bytes, const TableLeaf& leaf, bool cutOffLeaf) {
            const auto repeats = !compare     ? LeafRows::Repeats::Deliver
                                 : cutOffLeaf ? LeafRows::Repeats::Skip
                                              : LeafRows::Repeats::Remember;
            return rows.Deliver(bytes, page, leaf, repeats, delivered);
        });
    delivery.damage.walk.unreadPages = walk.unreadPages;
    const bool stopped = walk.stopped;
    if (!stopped && compare)
        host->AddLogLine("Table " + load.tableName + ": rows from " +
                         std::to_string(cutOff.pages.size()) +
                         " pages cut off from the table's tree");
    delivery.Finish(walk.brokenLinks, load.tableName);
    // A stop fills the progress bar: the load is over.
    if (stopped && gridLoad) host->SetProgressPosition(total);
    ReportLostFileData();
}

uint64_t sqlite_ver3::CountLeafCells(uint64_t root) {
    // An index b-tree at a table's root is a WITHOUT ROWID table's: every cell of its
    // pages, interior ones included, is a row.
    const PageHeader* rootHeader = HeaderOf(root);
    const bool indexTree = rootHeader && rootHeader->IsIndex();
    PageBuffer pageBuffer;
    std::vector<uint16_t> cells;
    TreeWalk walk(Pages().pageCount());
    // Cell counts come from the page header pass; only interior pages are read.
    walk.Run(root, [&](uint64_t page, std::vector<uint64_t>& children) {
        const PageHeader* header = HeaderOf(page);
        if (!header) return true;
        if (indexTree ? header->IsIndex() : header->IsTableLeaf()) rowTotal += header->cellCount;
        ReadInteriorChildren(page, indexTree ? kInteriorIndex : kInteriorTable, pageBuffer, cells,
                             children);
        return true;
    });
    return rowTotal;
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
    rowTotal = 0;
    if (rootPage != 0) CountLeafCells(rootPage);
    return rowTotal += CutOffCellsOfRoot(*this, orphans, rootPage);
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
