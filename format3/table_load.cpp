// Table loading of the format 3 engine: the walk of a table's b-tree, the rows of
// every leaf in b-tree order, progress and stop, and the row counts that go with it.

#include <optional>
#include <string>

#include "core/delivered_rows.h"
#include "core/tree_walk.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_columns.h"
#include "format3/table_leaf.h"
#include "writer/repaired_database.h"

namespace pw::format3 {
namespace {

constexpr const char* kFileCorrupted = "File is corrupted";

// What a load could not read, told in one log line at its end: damage is counted
// rather than reported row by row, so a badly damaged table does not flood the log.
struct LoadDamage {
    uint64_t damagedRows = 0;
    uint64_t lostCells = 0;  // cells whose record could not be read at all
    std::vector<uint64_t> unreadPages;  // reached, but neither a table leaf nor interior
    uint64_t brokenLinks = 0;  // child numbers outside the file or to a page already read

    bool Any() const { return damagedRows || lostCells || !unreadPages.empty() || brokenLinks; }

    std::string Describe(const std::string& table) const {
        std::string text = "Table " + table + ":";
        auto part = [&](uint64_t count, const char* one, const char* many) {
            if (!count) return;
            if (text.back() != ':') text.push_back(',');
            text.append(" ").append(std::to_string(count)).append(" ").append(count == 1 ? one : many);
        };
        part(damagedRows, "damaged row", "damaged rows");
        part(lostCells, "unreadable cell", "unreadable cells");
        if (!unreadPages.empty()) {
            part(unreadPages.size(), "unreadable page", "unreadable pages");
            text.append(unreadPages.size() == 1 ? " (page " : " (pages ");
            for (size_t i = 0; i < unreadPages.size() && i < 5; ++i)
                text.append(i ? ", " : "").append(std::to_string(unreadPages[i]));
            text.append(unreadPages.size() > 5 ? ", ...)" : ")");
        }
        part(brokenLinks, "child page number outside the file or already read",
             "child page numbers outside the file or already read");
        return text;
    }
};

// The rows of the leaves of one load: each cell decoded into a row for the sink, with a
// progress step and a stop check per cell and the damage counted.
class LeafRows {
public:
    enum class Repeats { Deliver, Remember, Skip };

    LeafRows(sqlite_ver3& engine, const TableInfo& table, RowSink& sink, LoadDamage& damage)
        : engine_(engine), columns_(table), sink_(sink), damage_(damage),
          decoder_{engine.Pages(), engine.UsableSize(), engine.Encoding(), &columns_} {}

    TableLeaf& leaf() { return leaf_; }

    // Delivers the cells of the leaf just read into leaf(). With Remember every row goes
    // into delivered; with Skip a row delivered before is left out. Returns the rows
    // delivered, or nothing on a stop request.
    std::optional<uint64_t> Deliver(std::span<const uint8_t> bytes, uint64_t page, Repeats mode,
                                    DeliveredRows* delivered) {
        uint64_t count = 0;
        for (size_t cell = 0; cell < leaf_.cellCount(); ++cell) {
            if (engine_.host->StopRequested()) return std::nullopt;
            engine_.ReportRowProgress();
            RowDecoder::Outcome outcome = decoder_.Decode(bytes, page, leaf_, cell, false, payload_, scratch_, row_);
            if (!outcome.delivered) {
                ++damage_.lostCells;
                continue;
            }
            if (mode == Repeats::Skip && !delivered->Insert(row_)) continue;
            if (mode == Repeats::Remember) delivered->Add(row_);
            damage_.damagedRows += row_.damaged;
            sink_.OnRow(row_);
            ++count;
            if (outcome.payloadCut && !cutShown_) {
                cutShown_ = true;
                engine_.host->ShowMessage(MessageBox::Application("Error in reading"));
            }
        }
        return count;
    }

private:
    sqlite_ver3& engine_;
    const TableColumns columns_;
    RowSink& sink_;
    LoadDamage& damage_;
    const RowDecoder decoder_;
    TableLeaf leaf_;
    PayloadScratch payload_;
    RowScratch scratch_;
    RowView row_;
    bool cutShown_ = false;
};

// Delivers the rows of leaves that no walk reached, in their order; with delivered, only
// rows not delivered before. Nothing on a stop request.
std::optional<uint64_t> DeliverOrphanLeaves(const sqlite_ver3& engine, LeafRows& rows,
                                            const std::vector<uint32_t>& leaves, DeliveredRows* delivered) {
    const PageSource pages = engine.Pages();
    PageBuffer buffer;
    uint64_t total = 0;
    for (uint32_t page : leaves) {
        std::span<const uint8_t> bytes = pages.Page(page, buffer);
        if (!rows.leaf().Read(bytes, page, engine.UsableSize())) continue;
        std::optional<uint64_t> count =
            rows.Deliver(bytes, page, delivered ? LeafRows::Repeats::Skip : LeafRows::Repeats::Deliver, delivered);
        if (!count) return std::nullopt;
        total += *count;
    }
    return total;
}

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
    const CutOffRows cutOff = CutOffRowsOf(*this, orphans, table);
    const std::vector<uint32_t>& orphanLeaves = cutOff.pages;

    uint64_t total = 0;
    const bool gridLoad = progressPosition == 0 && !writeRows;
    if (gridLoad) {
        total = (table.lostAndFound ? 0 : CountLeafCells(load.rootPage)) + cutOff.cells;
        rowTotal = total;
        host->SetProgressRange(total);
        progressPosition = 1;
    }

    const PageSource pages = Pages();
    if (!table.lostAndFound && !pages.Contains(load.rootPage) && orphanLeaves.empty()) {
        host->ShowMessage(MessageBox::Application(kFileCorrupted));
        return;
    }
    if (Encoding() == TextEncoding::None) return;
    if (table.withoutRowid) {
        // Its rows live in an index b-tree, keyed by the primary key.
        host->AddLogLine("Table " + load.tableName +
                         " is a WITHOUT ROWID table; its rows are not read yet");
        return;
    }

    LoadDamage damage;
    bool stopped = false;
    if (table.lostAndFound) {
        LostAndFoundRows lostRows(sink);
        LeafRows rows(*this, LostRecordColumns(orphans), lostRows, damage);
        stopped = !DeliverOrphanLeaves(*this, rows, orphanLeaves, nullptr).has_value();
    } else {
        DeliveredRows delivered;
        DeliveredRows* remember = orphanLeaves.empty() ? nullptr : &delivered;
        LeafRows rows(*this, table, sink, damage);
        PageBuffer pageBuffer;
        std::vector<uint16_t> cells;
        TreeWalk walk(pages.pageCount());
        walk.Run(load.rootPage, [&](uint64_t page, std::vector<uint64_t>& children) {
            if (host->StopRequested()) return false;
            std::span<const uint8_t> bytes = pages.Page(page, pageBuffer);
            if (rows.leaf().Read(bytes, page, UsableSize())) {
                return rows.Deliver(bytes, page, remember ? LeafRows::Repeats::Remember : LeafRows::Repeats::Deliver,
                                    remember).has_value();
            }
            if (rows.leaf().header().type == kInteriorTable)
                ReadChildPages(bytes, page, rows.leaf().header(), UsableSize(), cells, children);
            else
                damage.unreadPages.push_back(page);
            return true;
        });
        damage.brokenLinks = walk.skipped();
        stopped = walk.stopped();
        if (!stopped && !orphanLeaves.empty()) {
            std::optional<uint64_t> found = DeliverOrphanLeaves(*this, rows, orphanLeaves, &delivered);
            stopped = !found.has_value();
            if (found)
                host->AddLogLine("Table " + load.tableName + ": " + std::to_string(*found) + " rows from " +
                                 std::to_string(orphanLeaves.size()) +
                                 " pages cut off from the table's tree");
        }
    }
    // A stop fills the progress bar: the load is over.
    if (stopped && gridLoad) host->SetProgressPosition(total);
    if (damage.Any()) host->AddLogLine(damage.Describe(load.tableName));
    ReportLostFileData();
}

uint64_t sqlite_ver3::CountLeafCells(uint64_t root) {
    const PageSource pages = Pages();
    PageBuffer pageBuffer;
    std::vector<uint16_t> cells;
    TreeWalk walk(pages.pageCount());
    // Leaf cell counts come from the page header pass; only interior pages are read.
    walk.Run(root, [&](uint64_t page, std::vector<uint64_t>& children) {
        const PageHeader* header = HeaderOf(page);
        if (!header) return true;
        if (header->IsTableLeaf()) {
            rowTotal += header->cellCount;
        } else if (header->type == kInteriorTable) {
            std::span<const uint8_t> bytes = pages.Page(page, pageBuffer);
            if (!bytes.empty()) ReadChildPages(bytes, page, *header, UsableSize(), cells, children);
        }
        return true;
    });
    return rowTotal;
}

// The rows of one table: the cells of its leaves and of its orphan leaves (the base
// engine counts nothing). The lost-and-found table has no root: 0 names it.
uint64_t sqlite_ver3::CountTableRows(const std::string&, uint64_t rootPage) {
    rowTotal = 0;
    if (rootPage != 0) CountLeafCells(rootPage);
    return rowTotal += CutOffCellsOfRoot(*this, orphans, rootPage);
}

bool sqlite_ver3::DecodeRow(const TableInfo& table, RowLocator where, RowScratch& scratch,
                            RowView& row) const {
    const PageSource pages = Pages();
    const TextEncoding encoding = Encoding();
    if (table.withoutRowid || encoding == TextEncoding::None) return false;
    PageBuffer pageBuffer;
    std::span<const uint8_t> bytes = pages.Page(where.page, pageBuffer);
    TableLeaf leaf;
    if (!leaf.Read(bytes, where.page, UsableSize())) return false;
    const TableColumns columns(table.lostAndFound ? LostRecordColumns(orphans) : table);
    const RowDecoder decoder{pages, UsableSize(), encoding, &columns};
    PayloadScratch payload;
    if (!decoder.Decode(bytes, where.page, leaf, where.cell, true, payload, scratch, row).delivered) return false;
    if (table.lostAndFound) MakeLostAndFoundRow(row, scratch);
    return true;
}

}  // namespace pw::format3
