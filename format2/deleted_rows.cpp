// Deleted rows of the format 2 engine. SQLite 2 frees a cell by unlinking it from its
// page's next-cell chain and putting its bytes on the page's free block list:
//
// Free block, at its offset (what were the freed cell's first four bytes, its left child):
//    0  2  size in bytes (a cell's size, rounded up to 4; adjacent blocks merge)
//    2  2  offset of the next free block, ascending (0 ends the list)
//
// so the rest of the cell (key size, next offset, data size, the key, the record) stands
// as it was until the space is taken again. Every cell and free block starts at a 4-byte
// aligned offset, and a page's unused bytes are all on its free block list. A page the
// tree no longer needs goes to the freelist whole: as a leaf of a trunk it keeps its
// bytes, cell chain and all; a trunk's bytes past its list are zeroed.
//
// Searched: the free blocks of the table's tree pages and of its cut-off pages, and the
// whole of freelist leaves and of pages no tree or freelist holds (core/orphan_pages.h).
// A record found is the table's only when its key is a 4-byte record number, its offset
// table is sound (record.h), it has one field per column and the field of the column the
// record number stands for is empty. On a page that no tree holds, the page says nothing
// of its table: a record there is also no schema record, and no other table stores
// records of its shape (all values are text in this format, so two tables of as many
// columns cannot be told apart). An overflow chain is read only through freelist leaves:
// a page taken since holds other bytes. Old copies of live rows, which balancing leaves
// behind, are left out (core/live_row_copy.h).

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/deleted_row_load.h"
#include "core/freelist.h"
#include "core/key_set.h"
#include "core/live_row_copy.h"
#include "core/orphan_pages.h"
#include "core/value_hash.h"
#include "format2/cell_payload.h"
#include "format2/cell_walk.h"
#include "format2/record.h"
#include "format2/sqlite_ver2.h"
#include "format2/tree_children.h"

namespace pw::format2 {
namespace {

constexpr uint32_t kFreeBlockHeaderSize = 4;

// The bytes a cell takes in its page: its header, its key and as much data as stays in
// the cell, the first overflow page's number when the payload goes on, rounded up to 4.
uint32_t CellSize(const CellHeader& header) {
    const uint64_t payload = uint64_t{header.keySize} + header.dataSize;
    const uint64_t local = payload > kMaxLocalPayload ? kMaxLocalPayload + 4 : payload;
    return static_cast<uint32_t>((kCellHeaderSize + local + 3) & ~uint64_t{3});
}

struct ByteRange {
    uint32_t start = 0;
    uint32_t end = 0;
};

// The free blocks of a page in list order. Each must start past the page header and past
// the end of the one before, so a damaged list that loops or turns back ends there.
void ReadFreeBlocks(std::span<const uint8_t> page, uint32_t first, ByteOrder order,
                    std::vector<ByteRange>& blocks) {
    blocks.clear();
    uint32_t offset = first;
    uint32_t after = 8;
    while (offset >= after && offset + kFreeBlockHeaderSize <= page.size()) {
        ByteCursor cursor(page, offset);
        const uint32_t size = order.U16(cursor);
        const uint32_t next = order.U16(cursor);
        if (!cursor.ok() || size < kFreeBlockHeaderSize) break;
        const auto end = static_cast<uint32_t>(std::min<size_t>(offset + size, page.size()));
        blocks.push_back({offset, end});
        after = end;
        offset = next;
    }
}

bool IsSchemaRecord(std::span<const Value> values) {
    return values.size() == 5 && values[0].kind == ValueKind::Text &&
           IsSchemaObjectType(values[0].bytes);
}

enum class SearchedAs : uint8_t { TreePage, FreelistLeaf, Unreachable };

struct SearchedPage {
    uint32_t page;
    SearchedAs as;
};

// The three passes of one search, so that no copy of the table is held: the first
// carves every record and notes its record number, the second holds the live rows with
// those numbers, the third carves again and delivers what is not a copy of one.
class DeletedRowSearch {
  public:
    DeletedRowSearch(const sqlite_ver2& engine, const TableInfo& table, DeletedRowLoad& load)
        : engine_(engine),
          table_(table),
          load_(load),
          pages_(engine.Pages()),
          order_(engine.Order()),
          columns_(table.columns.size()),
          keyColumn_(table.RowidAliasColumn()),
          freeLeaves_(pages_.pageCount() + 1, false) {
        ListPages();
        for (const TableInfo& other : engine.schema().tables())
            if (&other != &table && !other.lostAndFound && other.columns.size() == columns_ &&
                other.RowidAliasColumn() == keyColumn_)
                shapeShared_ = true;
    }

    uint64_t Steps() const { return 2 * searched_.size(); }

    // Pass 1. False on a stop.
    bool NoteRecords() {
        const bool go =
            CarveAll([&](const RowView& row) { rowids_.Add(static_cast<uint64_t>(row.rowid)); });
        rowids_.Seal();
        return go;
    }

    // Pass 2: the table's live rows, in its tree and its cut-off pages. False on a stop.
    bool HoldMatchingLiveRows() {
        if (rowids_.empty()) return true;
        const RecordShape shape{columns_, keyColumn_, 0};
        OverflowScratch overflow;
        RowScratch scratch;
        RowView row;
        auto live = [&](std::span<const uint8_t> bytes, uint32_t page, uint32_t offset) {
            if (engine_.ReadRow(pages_, bytes, {page, offset}, shape, false, overflow, scratch,
                                row) &&
                rowids_.Contains(static_cast<uint64_t>(row.rowid)))
                liveByRowid_[row.rowid] = HoldValues(row);
            return !load_.progress().StopRequested();
        };
        CellWalk walk(pages_, order_);
        walk.Run(table_.rootPage, live, [&] { return !load_.progress().StopRequested(); });
        if (walk.stopped()) return false;
        return ForEachCellOfPages(pages_, order_,
                                  CutOffRowsOf(engine_, engine_.orphans, table_).pages, live);
    }

    // Pass 3: every record once, old copies of live rows left out. False on a stop.
    bool DeliverRecords() {
        if (rowids_.empty()) return true;
        std::unordered_set<uint64_t> delivered;
        return CarveAll([&](const RowView& row) {
            auto live = liveByRowid_.find(row.rowid);
            if (live != liveByRowid_.end() && CopyOfLiveRow(row, live->second)) {
                load_.LeaveOutCopies(1);
                return;
            }
            uint64_t key = static_cast<uint64_t>(row.rowid);
            for (const Value& value : row.values) key = MixHash(key, HashValue(value));
            if (delivered.insert(key).second) load_.Deliver(row);
        });
    }

  private:
    // The table's tree pages and cut-off pages, then the freelist's leaves, then the
    // unreachable pages; each page once.
    void ListPages() {
        std::vector<bool> listed(pages_.pageCount() + 1, false);
        auto add = [&](uint64_t page, SearchedAs as) {
            if (!pages_.Contains(page) || listed[page]) return;
            listed[page] = true;
            searched_.push_back({static_cast<uint32_t>(page), as});
        };
        TreeWalk walk(pages_.pageCount());
        TreeChildren children(engine_);
        walk.Run(table_.rootPage, [&](uint64_t page, std::vector<uint64_t>& below) {
            if (children(page, below)) add(page, SearchedAs::TreePage);
            return true;
        });
        for (uint32_t page : CutOffRowsOf(engine_, engine_.orphans, table_).pages)
            add(page, SearchedAs::TreePage);
        std::vector<uint32_t> trunks;
        const std::vector<uint32_t> freelist =
            ReadFreelist(pages_, engine_.FirstFreelistPage(), kPageSize, &trunks, order_.bigEndian);
        std::vector<bool> trunk(pages_.pageCount() + 1, false);
        for (uint32_t page : trunks) trunk[page] = true;
        for (uint32_t page : freelist) {
            if (trunk[page]) continue;
            freeLeaves_[page] = true;
            add(page, SearchedAs::FreelistLeaf);
        }
        for (uint32_t page : engine_.orphans.unreachable) add(page, SearchedAs::Unreachable);
    }

    template <class OnRow>
    bool CarveAll(OnRow&& onRow) {
        PageBuffer buffer;
        ReleasePacer release(pages_);
        for (const SearchedPage& searched : searched_) {
            if (load_.progress().StopRequested()) return false;
            load_.progress().Step();
            release.PageRead();
            std::span<const uint8_t> bytes = pages_.Page(searched.page, buffer);
            if (bytes.empty()) continue;
            if (searched.as == SearchedAs::TreePage) {
                ReadFreeBlocks(bytes, ReadPageHeader2(bytes, order_).firstFree, order_, blocks_);
                for (const ByteRange& block : blocks_)
                    CarveRange(bytes, searched.page, block, FreeSpace::Freeblock, onRow);
            } else if (!shapeShared_) {
                const FreeSpace space = searched.as == SearchedAs::FreelistLeaf
                                            ? FreeSpace::FreelistPage
                                            : FreeSpace::UnreachablePage;
                CarveRange(bytes, searched.page, {8, static_cast<uint32_t>(bytes.size())}, space,
                           onRow);
            }
        }
        return true;
    }

    // Tries a cell at every aligned offset of range; past a record found, the search goes
    // on after its cell.
    template <class OnRow>
    void CarveRange(std::span<const uint8_t> bytes, uint32_t page, ByteRange range, FreeSpace space,
                    OnRow& onRow) {
        uint32_t at = (range.start + 3) & ~uint32_t{3};
        while (at + kCellHeaderSize + kTableKeySize <= range.end) {
            const uint32_t size = ReadCarvedRow(bytes, page, at, range.end, space);
            if (size) onRow(row_);
            at += size ? size : 4;
        }
    }

    // The cell at offset as a row of the table into row_, when it is one: its size, else 0.
    uint32_t ReadCarvedRow(std::span<const uint8_t> bytes, uint32_t page, uint32_t offset,
                           uint32_t end, FreeSpace space) {
        CellHeader header;
        if (!ReadCellHeader(bytes, offset, order_, header) || header.keySize != kTableKeySize ||
            header.dataSize == 0)
            return 0;
        const uint32_t size = CellSize(header);
        if (offset + size > end) return 0;
        const CellPayload cell =
            ReadCellPayload(pages_, bytes, offset, order_, overflow_, &freeLeaves_);
        if (!cell.ok || SoundRecordFields(cell.data, header.dataSize) != columns_) return 0;
        scratch_.Reset();
        const bool damaged =
            DecodeRecord(cell.data, header.dataSize, cell.complete, {columns_, -1, 0}, scratch_);
        std::vector<Value>& values = scratch_.values;
        if (keyColumn_ >= 0) {
            Value& key = values[static_cast<size_t>(keyColumn_)];
            if (key.kind != ValueKind::Null || key.damaged) return 0;
            key = Value::Integer(cell.recordNumber);
        }
        if (space != FreeSpace::Freeblock && IsSchemaRecord(values)) return 0;
        row_ = RowView();
        row_.values = values;
        row_.rowid = cell.recordNumber;
        row_.damaged = damaged;
        row_.origin = {space, page, offset, true};
        row_.origin.localPartOnly = !cell.complete;
        return size;
    }

    const sqlite_ver2& engine_;
    const TableInfo& table_;
    DeletedRowLoad& load_;
    const PageSource pages_;
    const ByteOrder order_;
    const size_t columns_;
    const int keyColumn_;
    bool shapeShared_ = false;
    std::vector<SearchedPage> searched_;
    std::vector<bool> freeLeaves_;
    std::vector<ByteRange> blocks_;
    OverflowScratch overflow_;
    RowScratch scratch_;
    RowView row_;
    KeySet rowids_;
    std::unordered_map<int64_t, std::vector<HeldValue>> liveByRowid_;
};

}  // namespace

void sqlite_ver2::LoadDeletedRows(const TableLoad& load, RowSink& sink) {
    DeletedRowLoad deleted(*this, load, sink);
    if (deleted.progress().StopRequested() || !load.table) return;
    if (load.table->lostAndFound) return LoadFreedLostRows(load, sink);
    DeletedRowSearch search(*this, *load.table, deleted);
    deleted.progress().Start(search.Steps());
    const bool done =
        search.NoteRecords() && search.HoldMatchingLiveRows() && search.DeliverRecords();
    deleted.Finish(!done);
}

}  // namespace pw::format2
