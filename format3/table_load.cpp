// Table loading of the format 3 engine: the walk of a table's b-tree, the rows of
// every leaf in b-tree order, progress and stop, and the row counts that go with it.

#include <optional>
#include <string>

#include "core/tree_walk.h"
#include "format3/index_page.h"
#include "format3/row_delivery.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_columns.h"
#include "format3/table_leaf.h"
#include "writer/repaired_database.h"

namespace pw::format3 {
namespace {

constexpr const char* kFileCorrupted = "File is corrupted";

}  // namespace

bool sqlite_ver3::BuildRepairedDatabase(const std::string& path) {
    return WriteRepairedDatabase(*this, path, Format3RepairStyle(*this));
}

void sqlite_ver3::LoadTableRows(const TableLoad& load, RowSink& sink) {
    if (host->StopRequested()) return;
    rowTotal = 0;
    uint64_t total = 0;
    const bool gridLoad = progressPosition == 0 && !writeRows;
    if (gridLoad) {
        total = CountLeafCells(load.rootPage);
        host->SetProgressRange(total);
        progressPosition = 1;
    }

    const PageSource pages = Pages();
    if (!pages.Contains(load.rootPage)) {
        host->ShowMessage(MessageBox::Application(kFileCorrupted));
        return;
    }
    const TextEncoding encoding = Encoding();
    if (encoding == TextEncoding::None) return;

    TableInfo counted;
    const TableInfo& table =
        load.table ? *load.table : (counted = TableFromCount(load.columnCount, load.keyMark));
    if (table.withoutRowid) {
        // Its rows live in an index b-tree, keyed by the primary key.
        LoadIndexTreeRows(load, table, sink, gridLoad, total);
        return;
    }

    const TableColumns columns(table);
    const RowDecoder decoder{pages, UsableSize(), encoding, &columns};
    RowDelivery delivery(*host, sink);
    TableLeaf leaf;
    PageBuffer pageBuffer;
    PayloadScratch payload;
    RowScratch scratch;
    RowView row;
    std::vector<uint16_t> cells;

    TreeWalk walk(pages.pageCount());
    walk.Run(load.rootPage, [&](uint64_t page, std::vector<uint64_t>& children) {
        if (host->StopRequested()) return false;
        std::span<const uint8_t> bytes = pages.Page(page, pageBuffer);
        if (leaf.Read(bytes, page, decoder.usableSize)) {
            for (size_t cell = 0; cell < leaf.cellCount(); ++cell) {
                if (host->StopRequested()) return false;
                ReportRowProgress();
                const CellAt at = leaf.Cell(page, cell);
                delivery.Take(decoder.Decode(bytes, at, false, payload, scratch, row), row);
            }
        } else if (leaf.header().type == kInteriorTable) {
            ReadChildPages(bytes, page, leaf.header(), decoder.usableSize, cells, children);
        } else {
            delivery.damage.unreadPages.push_back(page);
        }
        return true;
    });
    // A stop fills the progress bar: the load is over.
    if (walk.stopped() && gridLoad) host->SetProgressPosition(total);
    delivery.Finish(walk.skipped(), load.tableName);
    ReportLostFileData();
}

uint64_t sqlite_ver3::CountLeafCells(uint64_t root) {
    // An index b-tree at a table's root is a WITHOUT ROWID table's: every cell of its
    // pages, interior ones included, is a row.
    const PageHeader* rootHeader = HeaderOf(root);
    const bool indexTree = rootHeader && rootHeader->IsIndex();
    const PageSource pages = Pages();
    PageBuffer pageBuffer;
    std::vector<uint16_t> cells;
    TreeWalk walk(pages.pageCount());
    // Cell counts come from the page header pass; only interior pages are read.
    walk.Run(root, [&](uint64_t page, std::vector<uint64_t>& children) {
        const PageHeader* header = HeaderOf(page);
        if (!header) return true;
        if (indexTree ? header->IsIndex() : header->IsTableLeaf()) rowTotal += header->cellCount;
        if (header->type == (indexTree ? kInteriorIndex : kInteriorTable)) {
            std::span<const uint8_t> bytes = pages.Page(page, pageBuffer);
            if (!bytes.empty()) ReadChildPages(bytes, page, *header, UsableSize(), cells, children);
        }
        return true;
    });
    return rowTotal;
}

// The rows of one table: the cells of its leaves, or of every page of a WITHOUT ROWID
// table's b-tree (the base engine counts nothing).
uint64_t sqlite_ver3::CountTableRows(const std::string&, uint64_t rootPage) {
    rowTotal = 0;
    return CountLeafCells(rootPage);
}

bool sqlite_ver3::DecodeRow(const TableInfo& table, RowLocator where, RowScratch& scratch,
                            RowView& row) const {
    const PageSource pages = Pages();
    const TextEncoding encoding = Encoding();
    if (encoding == TextEncoding::None) return false;
    PageBuffer pageBuffer;
    std::span<const uint8_t> bytes = pages.Page(where.page, pageBuffer);
    // A WITHOUT ROWID table's rows are the cells of an index b-tree's pages.
    const std::optional<CellAt> cell = table.withoutRowid
                                           ? IndexPage::Locate(bytes, where, UsableSize())
                                           : TableLeaf::Locate(bytes, where, UsableSize());
    if (!cell) return false;
    const TableColumns columns(table);
    const RowDecoder decoder{pages, UsableSize(), encoding, &columns};
    PayloadScratch payload;
    // The values must outlive this call's page and payload buffers.
    return decoder.Decode(bytes, *cell, true, payload, scratch, row).delivered;
}

}  // namespace pw::format3
