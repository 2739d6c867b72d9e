// Deleted rows of the format 3 engine: the pages searched, the records carved from
// their free space (format3/cell_carver.h), and what keeps out records that are not
// deleted rows at all: old copies of live rows, which SQLite leaves behind when it moves
// cells (a page defragmented or rebalanced, a row rewritten by an UPDATE).
//
// Three passes, so that no copy of a table is held in memory: the first carves every
// page once and keeps, for each record found, where it lies and its rowid or values; the
// second reads the live rows that could match them; the third reads each record again
// from where it lies and delivers what is left.

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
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
uint64_t RecordKey(const std::optional<int64_t>& rowid, uint64_t values) {
    return rowid ? MixHash(MixHash(values, static_cast<uint64_t>(*rowid)), 1) : MixHash(values, 2);
}

// A record the first pass found: where it lies and what it showed, so that the last pass
// reads it again without searching its page again.
struct FoundRecord {
    CarvedRecord record;  // its payload is not kept
    uint32_t search = 0;  // the version search that found it
    uint32_t page = 0;    // and which of that search's pages
    FreeSpace space = FreeSpace::None;
    uint64_t values = 0;          // HashValues of the values it shows
    std::optional<uint64_t> key;  // its primary key's (WITHOUT ROWID), when known
};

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
        // Each version's pages are read by one decoder and one carver, which point at them.
        readers_.reserve(searches_.size());
        for (const VersionSearch& search : searches_)
            readers_.push_back(std::make_unique<VersionReaders>(*this, search));
    }

    // A carving pass and a delivering pass over every page searched, and a reading of
    // the table's leaves.
    uint64_t Steps() const {
        uint64_t searched = 0;
        for (const VersionSearch& search : searches_) searched += search.searched.size();
        return 2 * searched + leaves_;
    }

    // Pass 1: every record found, kept where it lies, and what the records would have to
    // match to be copies of live rows. False on a stop.
    bool NoteRecords() {
        bool go = true;
        for (size_t s = 0; s < searches_.size() && go; ++s)
            go = CarveSearch(static_cast<uint32_t>(s));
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
        if (found_.empty()) return true;
        std::vector<bool> delivered(records_.size(), false);
        size_t next = 0;
        for (uint32_t s = 0; s < searches_.size(); ++s) {
            const VersionSearch& search = searches_[s];
            for (uint32_t i = 0; i < search.searched.size(); ++i) {
                if (load_.progress().StopRequested()) return false;
                load_.progress().Step();
                release_.PageRead();
                if (next == found_.size() || found_[next].search != s || found_[next].page != i)
                    continue;
                std::span<const uint8_t> bytes = search.Bytes(i, pageBuffer_);
                for (; next < found_.size() && found_[next].search == s && found_[next].page == i;
                     ++next)
                    DeliverRecord(found_[next], bytes, delivered);
            }
        }
        return true;
    }

  private:
    // What reads the pages of one version, their overflow chains read in that version.
    struct VersionReaders {
        VersionReaders(const DeletedRowSearch& owner, const VersionSearch& search)
            : decoder{search.pages, owner.decoder_.usableSize, owner.decoder_.encoding,
                      &owner.columns_},
              carver(search.pages, owner.decoder_.usableSize, owner.decoder_.encoding, owner.judge_,
                     search.freePages, owner.kind_) {}
        const RowDecoder decoder;
        CellCarver carver;
    };

    // Carves every page of one search, keeps each record that decodes as a row of the
    // table and notes its keys; false when a stop ended it.
    bool CarveSearch(uint32_t s) {
        const VersionSearch& search = searches_[s];
        VersionReaders& readers = *readers_[s];
        uint32_t i = 0;
        FreeSpace space = FreeSpace::None;
        const std::function<void(const CarvedRecord&)> onRecord = [&](const CarvedRecord& record) {
            RowView row;
            if (DecodeCarved(readers.decoder, record, row)) Note(row, record, s, i, space);
        };
        for (; i < search.searched.size(); ++i) {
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
                space = searchedPage.as == sqlite_ver3::SearchedAs::Unreachable
                            ? FreeSpace::UnreachablePage
                        : !own                                 ? FreeSpace::FreelistPage
                        : region.kind == RegionKind::Freeblock ? FreeSpace::Freeblock
                                                               : FreeSpace::Unallocated;
                readers.carver.Carve(bytes, region, ownCells, onRecord);
            }
        }
        return true;
    }

    // Keeps a record found, and what live rows it is to be compared with.
    void Note(const RowView& row, const CarvedRecord& record, uint32_t search, uint32_t page,
              FreeSpace space) {
        const uint64_t unknown = UnknownColumns(row);
        FoundRecord found{record, search, page, space, HashValues(row, aliasColumn_, unknown), {}};
        found.record.payload = {};
        if (record.rowid) {
            rowids_.Add(static_cast<uint64_t>(*record.rowid));
            valuesWithRowid_.Add(found.values);
        } else {
            bareValues_.Add(found.values);
            if (std::find(unknownSets_.begin(), unknownSets_.end(), unknown) == unknownSets_.end())
                unknownSets_.push_back(unknown);
        }
        if (table_.withoutRowid) {
            found.key = KeyOf(table_, row);
            if (found.key) keys_.Add(*found.key);
        }
        records_.Add(RecordKey(record.rowid, found.values));
        found_.push_back(found);
    }

    // Delivers a record found unless it is an old copy of a live row or was delivered
    // already. bytes: its page's.
    void DeliverRecord(FoundRecord& found, std::span<const uint8_t> bytes,
                       std::vector<bool>& delivered) {
        VersionReaders& readers = *readers_[found.search];
        RowView row;
        bool decoded = false;
        auto decode = [&] {
            decoded = decoded || (readers.carver.Reread(bytes, found.record) &&
                                  DecodeCarved(readers.decoder, found.record, row));
            return decoded;
        };
        if (found.record.rowid) {
            auto live = liveByRowid_.find(*found.record.rowid);
            if (live != liveByRowid_.end() && decode() && CopyOfLiveRow(row, live->second)) {
                load_.LeaveOutCopies(1);
                return;
            }
        } else if (liveValues_.count(found.values) || valuesWithRowid_.Contains(found.values)) {
            // A copy of a live row (on the values it shows), or a record also found
            // whole with its rowid.
            load_.LeaveOutCopies(liveValues_.count(found.values));
            return;
        } else if (found.key && liveKeys_.count(*found.key) &&
                   found.space != FreeSpace::Freeblock) {
            // A live row's key with other values is what the row held before an UPDATE
            // only where that delete left it, in a freeblock of the table's own leaf.
            // Elsewhere (what a rebuilt page leaves unallocated, a freelist page) it
            // may be the start of the live row's cell over the tail of an older one.
            load_.LeaveOutCopies(1);
            return;
        }
        const size_t at = records_.Find(RecordKey(found.record.rowid, found.values));
        if (at < delivered.size()) {
            if (delivered[at]) return;
            delivered[at] = true;
        }
        if (!decode()) return;
        const CarvedRecord& record = found.record;
        row.origin = {found.space, searches_[found.search].searched[found.page].page, record.offset,
                      record.rowid.has_value()};
        row.origin.headerSizeRebuilt = record.headerSizeRebuilt;
        row.origin.firstTypeRebuilt = record.firstTypeRebuilt;
        row.origin.secondTypeRebuilt = record.secondTypeRebuilt;
        row.origin.firstValueUnknown = record.firstUncertain;
        row.origin.secondValueUnknown = record.secondUncertain;
        row.origin.localPartOnly = !record.complete;
        row.origin.version = searches_[found.search].Version(found.page);
        if (!row.origin.version.empty()) row.image = searches_[found.search].Location(found.page);
        row.cellOffset = record.offset;
        row.cellSize = record.end > record.offset ? record.end - record.offset : 0;
        load_.Deliver(row);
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
    std::vector<std::unique_ptr<VersionReaders>> readers_;
    PageBuffer pageBuffer_;
    RowScratch scratch_;
    // The passes read every page searched, several times over: a mapped file need not
    // keep them all resident meanwhile.
    ReleasePacer release_;

    // The records found, in the order of their searches and pages.
    std::vector<FoundRecord> found_;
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
    // A virtual table's deleted rows are those of the tables its module keeps; the
    // lost-and-found table's pages belong to no known table.
    if (load.table->IsVirtual()) return;
    if (load.table->lostAndFound) return LoadFreedLostRows(load, sink);

    DeletedRowSearch search(*this, *load.table, encoding, deleted);
    deleted.progress().Start(search.Steps());
    const bool done =
        search.NoteRecords() && search.ReadMatchingLiveRows() && search.DeliverRecords();
    deleted.Finish(!done);
}

}  // namespace pw::format3
