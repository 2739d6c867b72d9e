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
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/deleted_row_load.h"
#include "core/freelist.h"
#include "core/key_set.h"
#include "core/live_row_copy.h"
#include "core/orphan_pages.h"
#include "core/value_hash.h"
#include "format3/cell_carver.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_columns.h"
#include "format3/table_walk.h"
#include "format3/version_searches.h"

namespace pw::format3 {
namespace {

// The columns of a carved record whose values are unknown (the first 64): those its
// rebuilt header holds the place of.
uint64_t UnknownColumns(const RowView& row) {
    uint64_t unknown = 0;
    for (size_t i = 0; i < row.values.size() && i < 64; ++i)
        if (row.values[i].damaged && row.values[i].kind == ValueKind::Null)
            unknown |= uint64_t{1} << i;
    return unknown;
}

// The row's values but the rowid alias's, which a record carved without its cell's
// start does not have, and those of the columns skipped.
uint64_t HashValues(const RowView& row, int aliasColumn, uint64_t skipped = 0) {
    uint64_t hash = 0;
    for (size_t i = 0; i < row.values.size(); ++i)
        if (static_cast<int>(i) != aliasColumn && !(i < 64 && (skipped >> i) & 1))
            hash = MixHash(hash, HashValue(row.values[i]));
    return hash;
}

// The primary key of a WITHOUT ROWID table's row, which the table keeps unique as
// another keeps its rowid; nothing while a value of it is unknown.
std::optional<uint64_t> KeyOf(const TableInfo& table, const RowView& row) {
    uint64_t hash = 0;
    for (size_t i = 0; i < table.columns.size() && i < row.values.size(); ++i) {
        if (!table.columns[i].primaryKey) continue;
        const Value& value = row.values[i];
        if (value.damaged) return std::nullopt;
        hash = MixHash(hash, HashValue(value));
    }
    return hash;
}

// What tells two records found apart: the rowid where it is known, and the values.
uint64_t RecordKey(const RowView& row, uint64_t values) {
    return row.origin.rowidKnown ? MixHash(MixHash(values, static_cast<uint64_t>(row.rowid)), 1)
                                 : MixHash(values, 2);
}

// A value whose serial type was rebuilt from its size alone, which more than one value
// takes (NULL, 0 and 1 take none): it holds its place in the record but is not known.
void MarkStoredUnknown(const TableInfo& table, size_t stored, RowScratch& scratch, RowView& row) {
    if (stored >= table.storageOrder.size()) return;
    const auto column = static_cast<size_t>(table.storageOrder[stored]);
    // The row's values are the last of the scratch values.
    Value* values = scratch.values.data() + (scratch.values.size() - row.values.size());
    if (column >= row.values.size()) return;
    values[column] = Value::Null();
    values[column].damaged = true;
    row.damaged = true;
}

// An unreachable page's header and cell pointers are not to be trusted (they led no
// walk to the page's rows): all of it after a leaf's header is searched alike.
std::vector<FreeRegion> UnreachableRegions(std::span<const uint8_t> bytes, size_t usableSize) {
    constexpr uint32_t kLeafHeaderSize = 8;
    const auto usable = static_cast<uint32_t>(std::min(usableSize, bytes.size()));
    if (usable <= kLeafHeaderSize) return {};
    return {{RegionKind::Unallocated, kLeafHeaderSize, usable}};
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
    // Its rows live in an index b-tree, keyed by the primary key, whose leaves free their
    // cells as a table's do.
    if (table.withoutRowid && !table.dropped)
        WalkIndexPages(*host, pages, table.rootPage, UsableSize(),
                       [&](uint64_t page, std::span<const uint8_t>, const IndexPage& read) {
                           if (!read.interior()) add(page, SearchedAs::TableLeaf);
                           release.PageRead();
                           return true;
                       });
    // Its leaves cut off from the tree are its leaves too (only the current state knows
    // them). A dropped table has none: its root page is free, or another table's by now.
    else if (!table.dropped)
        WalkTableLeavesAndCutOff(
            *host, pages, table.rootPage,
            currentState ? CutOffRowsOf(*this, orphans, table).pages : std::vector<uint32_t>(),
            UsableSize(), [&](uint64_t page, std::span<const uint8_t>, const TableLeaf&, bool) {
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
    // Index leaves off every tree are not told from those of a live index.
    if (currentState && !table.withoutRowid)
        for (uint32_t page : orphans.unreachable) add(page, SearchedAs::Unreachable);
    return searched;
}

namespace {

// The three passes of one search over the pages a table's deleted rows may lie on: those
// of the current state, then those of every earlier version a log or journal keeps.
class DeletedRowSearch {
  public:
    DeletedRowSearch(const sqlite_ver3& engine, const TableInfo& table, TextEncoding encoding,
                     DeletedRowLoad& load)
        : engine_(engine),
          table_(table),
          load_(load),
          pages_(engine.Pages()),
          searches_(1),
          columns_(table),
          decoder_{pages_, engine.UsableSize(), encoding, &columns_},
          judge_(table, engine.schema().tables()),
          kind_(table.withoutRowid ? CellKind::IndexLeaf : CellKind::TableLeaf),
          aliasColumn_(table.RowidAliasColumn()),
          release_(pages_) {
        VersionSearch& current = searches_[0];
        current.pages = pages_;
        current.searched = engine.DeletedRowPages(table);
        current.freePages.assign(pages_.pageCount() + 1, false);
        for (const sqlite_ver3::SearchedPage& page : current.searched) {
            leaves_ += page.as == sqlite_ver3::SearchedAs::TableLeaf;
            if (page.as == sqlite_ver3::SearchedAs::FreelistLeaf)
                current.freePages[page.page] = true;
        }
        std::vector<VersionSearch> earlier =
            EarlierVersionSearches(engine, table, current.searched);
        std::move(earlier.begin(), earlier.end(), std::back_inserter(searches_));
    }

    // Two carving passes over every page searched and a reading of the table's leaves.
    uint64_t Steps() const {
        uint64_t searched = 0;
        for (const VersionSearch& search : searches_) searched += search.searched.size();
        return 2 * searched + leaves_;
    }

    // Pass 1: what the records found would have to match to be copies of live rows, and
    // every record found, so that pass 3 delivers each once. False on a stop.
    bool NoteRecords() {
        const bool go = CarveAll([&](const RowView& row) {
            const uint64_t unknown = UnknownColumns(row);
            const uint64_t values = HashValues(row, aliasColumn_, unknown);
            if (row.origin.rowidKnown) {
                rowids_.Add(static_cast<uint64_t>(row.rowid));
                valuesWithRowid_.Add(values);
            } else {
                bareValues_.Add(values);
                if (std::find(unknownSets_.begin(), unknownSets_.end(), unknown) ==
                    unknownSets_.end())
                    unknownSets_.push_back(unknown);
            }
            if (table_.withoutRowid)
                if (const std::optional<uint64_t> key = KeyOf(table_, row)) keys_.Add(*key);
            records_.Add(RecordKey(row, values));
        });
        for (KeySet* set : {&rowids_, &bareValues_, &valuesWithRowid_, &records_, &keys_})
            set->Seal();
        return go;
    }

    // Pass 2: the live rows that match. False on a stop.
    bool ReadMatchingLiveRows() {
        if (records_.empty() || table_.dropped) return true;
        PayloadScratch payload;
        RowView row;
        auto liveCell = [&](std::span<const uint8_t> bytes, const CellAt& cell) {
            if (!decoder_.Decode(bytes, cell, false, payload, scratch_, row).delivered) return;
            if (!table_.withoutRowid && rowids_.Contains(static_cast<uint64_t>(row.rowid)))
                liveByRowid_[row.rowid] = HoldValues(row);
            if (table_.withoutRowid)
                if (const std::optional<uint64_t> key = KeyOf(table_, row);
                    key && keys_.Contains(*key))
                    liveKeys_.insert(*key);
            for (uint64_t unknown : unknownSets_) {
                const uint64_t values = HashValues(row, aliasColumn_, unknown);
                if (bareValues_.Contains(values)) liveValues_.insert(values);
            }
        };
        // Its leaves cut off from the tree hold live rows too.
        auto liveLeaf = [&](uint64_t page, std::span<const uint8_t> bytes, const TableLeaf& leaf,
                            bool) {
            load_.progress().Step();
            release_.PageRead();
            for (size_t cell = 0; cell < leaf.cellCount(); ++cell)
                liveCell(bytes, leaf.Cell(page, cell));
            return true;
        };
        // Every cell of an index b-tree, interior ones too, holds a row.
        auto liveIndexPage = [&](uint64_t page, std::span<const uint8_t> bytes,
                                 const IndexPage& read) {
            if (!read.interior()) load_.progress().Step();
            release_.PageRead();
            for (size_t cell = 0; cell < read.cellCount(); ++cell)
                liveCell(bytes, read.Cell(page, cell));
            return !load_.progress().StopRequested();
        };
        Host& host = *engine_.host;
        return !(table_.withoutRowid ? WalkIndexPages(host, pages_, table_.rootPage,
                                                      decoder_.usableSize, liveIndexPage)
                                     : WalkTableLeavesAndCutOff(
                                           host, pages_, table_.rootPage,
                                           CutOffRowsOf(engine_, engine_.orphans, table_).pages,
                                           decoder_.usableSize, liveLeaf))
                    .stopped;
    }

    // Pass 3: every record found once, old copies of live rows left out. False on a stop.
    bool DeliverRecords() {
        if (records_.empty()) return true;
        std::vector<bool> delivered(records_.size(), false);
        return CarveAll([&](const RowView& row) {
            const uint64_t values = HashValues(row, aliasColumn_, UnknownColumns(row));
            if (row.origin.rowidKnown) {
                auto live = liveByRowid_.find(row.rowid);
                if (live != liveByRowid_.end() && CopyOfLiveRow(row, live->second)) {
                    load_.LeaveOutCopies(1);
                    return;
                }
            } else if (liveValues_.count(values) || valuesWithRowid_.Contains(values)) {
                // A copy of a live row (on the values it shows), or a record also found
                // whole with its rowid.
                load_.LeaveOutCopies(liveValues_.count(values));
                return;
            } else if (const std::optional<uint64_t> key =
                           table_.withoutRowid ? KeyOf(table_, row) : std::nullopt;
                       key && liveKeys_.count(*key) && row.origin.space != FreeSpace::Freeblock) {
                // A live row's key with other values is what the row held before an UPDATE
                // only where that delete left it, in a freeblock of the table's own leaf.
                // Elsewhere (what a rebuilt page leaves unallocated, a freelist page) it
                // may be the start of the live row's cell over the tail of an older one.
                load_.LeaveOutCopies(1);
                return;
            }
            // A record pass 1 did not see (the file changed since) is delivered as found.
            const size_t at = records_.Find(RecordKey(row, values));
            if (at < delivered.size()) {
                if (delivered[at]) return;
                delivered[at] = true;
            }
            load_.Deliver(row);
        });
    }

  private:
    // Calls onRow for every record carved from the pages searched that decodes as a row
    // of the table; false when a stop ended it.
    template <class OnRow>
    bool CarveAll(OnRow&& onRow) {
        for (const VersionSearch& search : searches_)
            if (!CarveSearch(search, onRow)) return false;
        return true;
    }

    // The same over the pages of one version, its overflow chains read in that version.
    template <class OnRow>
    bool CarveSearch(const VersionSearch& search, OnRow& onRow) {
        const RowDecoder decoder{search.pages, decoder_.usableSize, decoder_.encoding, &columns_};
        CellCarver carver(search.pages, decoder_.usableSize, decoder_.encoding, judge_,
                          search.freePages, kind_);
        for (size_t i = 0; i < search.searched.size(); ++i) {
            const sqlite_ver3::SearchedPage& searchedPage = search.searched[i];
            if (load_.progress().StopRequested()) return false;
            load_.progress().Step();
            release_.PageRead();
            std::span<const uint8_t> bytes = search.Bytes(i, pageBuffer_);
            const bool own = searchedPage.as == sqlite_ver3::SearchedAs::TableLeaf;
            // An image outside every snapshot is no known tree's leaf.
            const bool ownCells = own && !search.imagesFrom;
            const std::vector<FreeRegion> regions =
                searchedPage.as == sqlite_ver3::SearchedAs::FreelistTrunk
                    ? TrunkFreeRegions(bytes, decoder_.usableSize)
                : searchedPage.as == sqlite_ver3::SearchedAs::Unreachable
                    ? UnreachableRegions(bytes, decoder_.usableSize)
                    : LeafFreeRegions(bytes, searchedPage.page, decoder_.usableSize, !own, kind_);
            for (const FreeRegion& region : regions) {
                const FreeSpace space = searchedPage.as == sqlite_ver3::SearchedAs::Unreachable
                                            ? FreeSpace::UnreachablePage
                                        : !own ? FreeSpace::FreelistPage
                                        : region.kind == RegionKind::Freeblock
                                            ? FreeSpace::Freeblock
                                            : FreeSpace::Unallocated;
                carver.Carve(bytes, region, ownCells, [&](const CarvedRecord& record) {
                    RowView row;
                    if (DecodeCarved(decoder, record, row)) {
                        row.origin = {space, searchedPage.page, record.offset,
                                      record.rowid.has_value()};
                        row.origin.headerSizeRebuilt = record.headerSizeRebuilt;
                        row.origin.firstTypeRebuilt = record.firstTypeRebuilt;
                        row.origin.secondTypeRebuilt = record.secondTypeRebuilt;
                        row.origin.firstValueUnknown = record.firstUncertain;
                        row.origin.secondValueUnknown = record.secondUncertain;
                        row.origin.localPartOnly = !record.complete;
                        row.origin.version = search.Version(i);
                        onRow(row);
                    }
                });
            }
        }
        return true;
    }

    bool DecodeCarved(const RowDecoder& decoder, const CarvedRecord& record, RowView& row) {
        if (!decoder.DecodePayload(record.payload, record.complete, record.rowid, false, scratch_,
                                   row))
            return false;
        if (record.firstUncertain) MarkStoredUnknown(table_, 0, scratch_, row);
        if (record.secondUncertain) MarkStoredUnknown(table_, 1, scratch_, row);
        return true;
    }

    const sqlite_ver3& engine_;
    const TableInfo& table_;
    DeletedRowLoad& load_;
    const PageSource pages_;
    std::vector<VersionSearch> searches_;
    uint64_t leaves_ = 0;
    const TableColumns columns_;
    const RowDecoder decoder_;
    const TableAmongTables judge_;
    const CellKind kind_;
    const int aliasColumn_;
    PageBuffer pageBuffer_;
    RowScratch scratch_;
    // The passes read every page searched, several times over: a mapped file need not
    // keep them all resident meanwhile.
    ReleasePacer release_;

    KeySet rowids_, bareValues_, valuesWithRowid_, records_, keys_;
    // The sets of unknown columns among the records without a rowid: a live row is
    // compared with them on the columns each leaves known.
    std::vector<uint64_t> unknownSets_;
    std::unordered_map<int64_t, std::vector<HeldValue>> liveByRowid_;
    std::unordered_set<uint64_t> liveValues_, liveKeys_;
};

}  // namespace

void sqlite_ver3::LoadDeletedRows(const TableLoad& load, RowSink& sink) {
    DeletedRowLoad deleted(*this, load, sink);
    if (deleted.progress().StopRequested() || !load.table) return;
    const TextEncoding encoding = Encoding();
    if (encoding == TextEncoding::None) return;
    // The lost-and-found table's pages belong to no known table.
    if (load.table->lostAndFound) return LoadFreedLostRows(load, sink);

    DeletedRowSearch search(*this, *load.table, encoding, deleted);
    deleted.progress().Start(search.Steps());
    const bool done =
        search.NoteRecords() && search.ReadMatchingLiveRows() && search.DeliverRecords();
    deleted.Finish(!done);
}

}  // namespace pw::format3
