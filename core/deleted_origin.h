#pragma once
// Where a deleted row was found. A deleted row is a record that no cell pointer names
// any more but whose bytes still stand in a page: in a freeblock of a leaf (the first
// four bytes of its cell overwritten by the freeblock's link and size), in the
// unallocated space between a leaf's cell pointer array and its cell content area, or
// on a page the freelist holds, or on a page that neither a tree nor the freelist holds
// (core/orphan_pages.h). A live row has no origin (FreeSpace::None).

#include <cstdint>
#include <string>
#include <string_view>

namespace pw {

enum class FreeSpace : uint8_t { None, Freeblock, Unallocated, FreelistPage, UnreachablePage };

struct DeletedOrigin {
    FreeSpace space = FreeSpace::None;
    uint32_t page = 0;
    // Byte offset within the page of the cell, or of the record where the cell's start
    // was overwritten.
    uint32_t offset = 0;
    // The cell's rowid survived. Where it did not, a column that aliases the rowid reads
    // NULL.
    bool rowidKnown = false;
    // How the record was read. A freeblock header covers the cell's first four bytes:
    // the record's header size, and with one-byte payload size and rowid its first
    // serial type, are then rebuilt from what follows; a first value whose type only its
    // size told (NULL, 0 and 1 take none) is unknown and reads NULL. A cell of an index
    // leaf (a WITHOUT ROWID table's) has no rowid, and loses its second serial type too
    // when its payload size takes one byte; two values whose bytes split more than one way
    // are both unknown. A record whose overflow chain is gone or reused has only its part
    // in the page.
    bool headerSizeRebuilt = false;
    bool firstTypeRebuilt = false;
    bool secondTypeRebuilt = false;
    bool firstValueUnknown = false;
    bool secondValueUnknown = false;
    bool localPartOnly = false;
    // The earlier version of the page it was read in ("commit 2 (frame 7)"), empty for
    // the current state. It names text the search holds while the row is delivered.
    std::string_view version = {};

    bool Deleted() const { return space != FreeSpace::None; }
};

// Where, then how: "page 12 offset 340 freeblock, whole header", "page 12 offset 200
// unallocated, header rebuilt (size, first type), first value unknown", "page 9 offset 700
// freeblock, header rebuilt (size, first two types), first two values unknown", "page 40
// offset 3012 freelist, whole header, local part only", "unreachable page 31 offset 96,
// whole header", then the earlier version it was
// read in (", in commit 2 (frame 7)"); "" for a live row.
std::string DescribeOrigin(const DeletedOrigin& origin);

}  // namespace pw
