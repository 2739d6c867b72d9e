// Deleted rows of the format 3 engine: the pages searched, the records carved from
// their free space (format3/cell_carver.h), and what keeps out records that are not
// deleted rows at all: old copies of live rows, which SQLite leaves behind when it moves
// cells (a page defragmented or rebalanced, a row rewritten by an UPDATE).
//
// Three passes over what is found, so that no copy of a table is held in memory: the
// first carves every record and notes its rowid or values, the second reads the live
// rows that could match them, the third carves again and delivers what is left.

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "core/freelist.h"
#include "core/key_set.h"
#include "core/orphan_pages.h"
#include "core/value_hash.h"
#include "format3/cell_carver.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_columns.h"
#include "format3/table_walk.h"
#include "format3/version_searches.h"

namespace pw::format3 {
namespace {

// The row's values but the rowid alias's, which a record carved without its cell's
// start does not have.
uint64_t HashValues(const RowView& row, int aliasColumn) {
    uint64_t hash = 0;
    for (size_t i = 0; i < row.values.size(); ++i)
        if (static_cast<int>(i) != aliasColumn) hash = MixHash(hash, HashValue(row.values[i]));
    return hash;
}

// What tells two records found apart: the rowid where it is known, and the values.
uint64_t RecordKey(const RowView& row, uint64_t values) {
    return row.origin.rowidKnown ? MixHash(MixHash(values, static_cast<uint64_t>(row.rowid)), 1)
                                 : MixHash(values, 2);
}

// A live row's value, held while the deleted rows are delivered.
struct HeldValue {
    ValueKind kind = ValueKind::Null;
    uint64_t hash = 0;
    std::string bytes;
};

std::vector<HeldValue> HoldValues(const RowView& row) {
    std::vector<HeldValue> held;
    for (const Value& value : row.values)
        held.push_back({value.kind, HashValue(value), std::string(value.bytes)});
    return held;
}

// A carved record with the rowid of a live row is a copy of it, left behind when SQLite
// moved the cell (a page defragmented, split or merged), when every value it holds is
// the live row's: a text or blob cut off from its overflow pages keeps the start of the
// live one. A record that differs is what the row held before an UPDATE, or a row
// deleted whose rowid a new row has taken since: a row that is gone.
bool CopyOfLiveRow(const RowView& row, const std::vector<HeldValue>& live) {
    if (live.size() != row.values.size()) return false;
    for (size_t i = 0; i < live.size(); ++i) {
        const Value& value = row.values[i];
        if (value.damaged && value.kind == ValueKind::Null) continue;
        if (value.kind != live[i].kind) return false;
        const bool same = value.damaged ? std::string_view(live[i].bytes).starts_with(value.bytes)
                                        : HashValue(value) == live[i].hash;
        if (!same) return false;
    }
    return true;
}

// A value whose serial type was rebuilt from its size alone, which more than one value
// takes (NULL, 0 and 1 take none): it holds its place in the record but is not known.
void MarkFirstStoredUnknown(const TableInfo& table, RowScratch& scratch, RowView& row) {
    if (table.storageOrder.empty()) return;
    const auto column = static_cast<size_t>(table.storageOrder[0]);
    // The row's values are the last of the scratch values.
    Value* values = scratch.values.data() + (scratch.values.size() - row.values.size());
    if (column >= row.values.size()) return;
    values[column] = Value::Null();
    values[column].damaged = true;
    row.damaged = true;
}

}  // namespace

std::vector<sqlite_ver3::SearchedPage> sqlite_ver3::DeletedRowPages(const TableInfo& table) const {
    return DeletedRowPages(table, Pages(), fileHeader.firstFreelistTrunk);
}

std::vector<sqlite_ver3::SearchedPage> sqlite_ver3::DeletedRowPages(const TableInfo& table,
                                                                    const PageSource& pages,
                                                                    uint32_t firstTrunk) const {
    const bool currentState = !pages.versions() || pages.snapshot() == pages.versions()->Current();
    std::vector<SearchedPage> searched;
    std::vector<bool> listed(pages.pageCount() + 1, false);
    ReleasePacer release(pages);
    auto add = [&](uint64_t page, SearchedAs as) {
        if (!pages.Contains(page) || listed[page]) return;
        listed[page] = true;
        searched.push_back({static_cast<uint32_t>(page), as});
    };
    // Its leaves cut off from the tree are its leaves too. A dropped table has none: its
    // root page is free, or another table's by now.
    const std::vector<uint32_t> none;
    const std::vector<uint32_t>& cutOff =
        currentState ? CutOffRowsOf(*this, orphans, table).pages : none;
    if (!table.dropped)
        WalkTableLeavesAndCutOff(
            *host, pages, table.rootPage, cutOff, UsableSize(),
            [&](uint64_t page, std::span<const uint8_t>, const TableLeaf&, bool) {
                add(page, SearchedAs::TableLeaf);
                // Only the list is kept: a mapped file need not keep the leaves.
                release.PageRead();
                return true;
            });
    std::vector<uint32_t> trunks;
    const std::vector<uint32_t> freelist = ReadFreelist(pages, firstTrunk, UsableSize(), &trunks);
    std::vector<bool> trunk(pages.pageCount() + 1, false);
    for (uint32_t page : trunks) trunk[page] = true;
    for (uint32_t page : freelist)
        add(page, trunk[page] ? SearchedAs::FreelistTrunk : SearchedAs::FreelistLeaf);
    return searched;
}

void sqlite_ver3::LoadDeletedRows(const TableLoad& load, RowSink& sink) {
    if (host->StopRequested()) return;
    const TextEncoding encoding = Encoding();
    if (encoding == TextEncoding::None) return;
    TableInfo counted;
    const TableInfo& table =
        load.table ? *load.table : (counted = TableFromCount(load.columnCount, load.keyMark));
    // Its rows live in an index b-tree, keyed by the primary key; the lost-and-found
    // table's pages belong to no known table.
    if (table.withoutRowid || table.lostAndFound) return;

    const PageSource pages = Pages();
    // The current state first, then every earlier version a log or journal keeps.
    std::vector<DeletedRowSearch> searches(1);
    searches[0].pages = pages;
    searches[0].searched = DeletedRowPages(table);
    std::vector<DeletedRowSearch> earlier =
        EarlierVersionSearches(*this, table, searches[0].searched);
    std::move(earlier.begin(), earlier.end(), std::back_inserter(searches));
    uint64_t leaves = 0, searchedPages = 0;
    searches[0].freePages.assign(pages.pageCount() + 1, false);
    for (const SearchedPage& page : searches[0].searched) {
        leaves += page.as == SearchedAs::TableLeaf;
        if (page.as == SearchedAs::FreelistLeaf) searches[0].freePages[page.page] = true;
    }
    for (const DeletedRowSearch& search : searches) searchedPages += search.searched.size();
    // Two carving passes over every page searched and a reading of the table's leaves.
    const uint64_t total = 2 * searchedPages + leaves;
    const bool gridLoad = progressPosition == 0 && !writeRows;
    if (gridLoad) {
        host->SetProgressRange(total);
        progressPosition = 1;
    }

    const TableColumns columns(table);
    const RowDecoder decoder{pages, UsableSize(), encoding, &columns};
    const TableAmongTables judge(table, tables);
    const int aliasColumn = table.RowidAliasColumn();
    PageBuffer pageBuffer;
    RowScratch scratch;
    // The passes read every page searched, several times over: a mapped file need not
    // keep them all resident meanwhile.
    ReleasePacer release(pages);

    // Calls onRow for every record carved from the pages of one search that decodes as a
    // row of the table, its overflow chains read in the same version; false when a stop
    // ended it.
    auto carveSearch = [&](const DeletedRowSearch& search, auto&& onRow) {
        const RowDecoder versionDecoder{search.pages, UsableSize(), encoding, &columns};
        CellCarver carver(search.pages, UsableSize(), encoding, judge, search.freePages);
        for (size_t i = 0; i < search.searched.size(); ++i) {
            const SearchedPage& searchedPage = search.searched[i];
            if (host->StopRequested()) return false;
            ReportRowProgress();
            release.PageRead();
            std::span<const uint8_t> bytes = search.Bytes(i, pageBuffer);
            const bool own = searchedPage.as == SearchedAs::TableLeaf;
            const bool ownCells = own && !search.imagesFrom;
            const std::vector<FreeRegion> regions =
                searchedPage.as == SearchedAs::FreelistTrunk
                    ? TrunkFreeRegions(bytes, UsableSize())
                    : LeafFreeRegions(bytes, searchedPage.page, UsableSize(), !own);
            for (const FreeRegion& region : regions) {
                const FreeSpace space = !own ? FreeSpace::FreelistPage
                                        : region.kind == RegionKind::Freeblock
                                            ? FreeSpace::Freeblock
                                            : FreeSpace::Unallocated;
                carver.Carve(bytes, region, ownCells, [&](const CarvedRecord& record) {
                    RowView row;
                    if (!versionDecoder.DecodePayload(record.payload, record.complete, record.rowid,
                                                      false, scratch, row))
                        return;
                    if (record.firstUncertain) MarkFirstStoredUnknown(table, scratch, row);
                    row.origin = {space, searchedPage.page, record.offset,
                                  record.rowid.has_value()};
                    row.origin.headerSizeRebuilt = record.headerSizeRebuilt;
                    row.origin.firstTypeRebuilt = record.firstTypeRebuilt;
                    row.origin.firstValueUnknown = record.firstUncertain;
                    row.origin.localPartOnly = !record.complete;
                    row.origin.version = search.Version(i);
                    onRow(row);
                });
            }
        }
        return true;
    };
    auto carveAll = [&](auto&& onRow) {
        for (const DeletedRowSearch& search : searches)
            if (!carveSearch(search, onRow)) return false;
        return true;
    };

    // Pass 1: what the records found would have to match to be copies of live rows, and
    // every record found, so that pass 3 delivers each once.
    KeySet rowids, bareValues, valuesWithRowid, records;
    bool go = carveAll([&](const RowView& row) {
        const uint64_t values = HashValues(row, aliasColumn);
        if (row.origin.rowidKnown) {
            rowids.Add(static_cast<uint64_t>(row.rowid));
            valuesWithRowid.Add(values);
        } else {
            bareValues.Add(values);
        }
        records.Add(RecordKey(row, values));
    });
    for (KeySet* set : {&rowids, &bareValues, &valuesWithRowid, &records}) set->Seal();

    // Pass 2: the live rows that match.
    std::unordered_map<int64_t, std::vector<HeldValue>> liveByRowid;
    std::unordered_set<uint64_t> liveValues;
    if (go && !records.empty() && !table.dropped) {
        PayloadScratch payload;
        RowView row;
        // Its leaves cut off from the tree hold live rows too.
        auto liveLeaf = [&](uint64_t page, std::span<const uint8_t> bytes, const TableLeaf& leaf,
                            bool) {
            ReportRowProgress();
            release.PageRead();
            for (size_t cell = 0; cell < leaf.cellCount(); ++cell) {
                if (!decoder.Decode(bytes, leaf.Cell(page, cell), false, payload, scratch, row)
                         .delivered)
                    continue;
                if (rowids.Contains(static_cast<uint64_t>(row.rowid)))
                    liveByRowid[row.rowid] = HoldValues(row);
                const uint64_t values = HashValues(row, aliasColumn);
                if (bareValues.Contains(values)) liveValues.insert(values);
            }
            return true;
        };
        go = !WalkTableLeavesAndCutOff(*host, pages, load.rootPage,
                                       CutOffRowsOf(*this, orphans, table).pages, UsableSize(),
                                       liveLeaf)
                  .stopped;
    }

    // Pass 3: every record found once, old copies of live rows left out.
    uint64_t found = 0, copies = 0;
    if (go && !records.empty()) {
        std::vector<bool> delivered(records.size(), false);
        go = carveAll([&](const RowView& row) {
            const uint64_t values = HashValues(row, aliasColumn);
            if (row.origin.rowidKnown) {
                auto live = liveByRowid.find(row.rowid);
                if (live != liveByRowid.end() && CopyOfLiveRow(row, live->second)) {
                    ++copies;
                    return;
                }
            } else if ((!row.damaged && liveValues.count(values)) ||
                       valuesWithRowid.Contains(values)) {
                // A copy of a live row, or a record also found whole with its rowid.
                copies += liveValues.count(values);
                return;
            }
            // A record pass 1 did not see (the file changed since) is delivered as found.
            const size_t at = records.Find(RecordKey(row, values));
            if (at < delivered.size()) {
                if (delivered[at]) return;
                delivered[at] = true;
            }
            ++found;
            sink.OnRow(row);
        });
    }
    if (!go && gridLoad) host->SetProgressPosition(total);
    std::string line = "Table " + load.tableName + ": " + std::to_string(found) +
                       (found == 1 ? " deleted row found" : " deleted rows found");
    if (copies) line += ", " + std::to_string(copies) + " old copies of live rows left out";
    host->AddLogLine(line);
    ReportLostFileData();
}

}  // namespace pw::format3
