#pragma once
// The pointer map of an auto-vacuum file (header offset 52 non-zero): for every page
// after page 1, what it is and which page points to it. Map pages stand at page 2 and
// then every J + 1 pages, where J = usable size / 5; each holds the entries of the J
// pages that follow it, five bytes each:
//
//   offset  size  field
//   0       1     type: 1 b-tree root, 2 free page, 3 first overflow page of a cell,
//                 4 later overflow page, 5 b-tree page below its root
//   1       4     parent: the page that points to this one (0 for roots and free pages)
//
// A map page that would fall on the page holding the byte at offset 2^30 (which SQLite
// never uses) moves to the next page.
//
// The map survives damage to the b-tree pages it describes, so it can still tell
// which table a page cut off from its tree belongs to.

#include <cstdint>

#include "core/page_source.h"

namespace pw::format3 {

enum PointerMapType : uint8_t {
    kMapRoot = 1,
    kMapFree = 2,
    kMapOverflowFirst = 3,
    kMapOverflowLater = 4,
    kMapBtree = 5,
};

struct PointerMapEntry {
    uint8_t type = 0;
    uint32_t parent = 0;
};

class PointerMap {
  public:
    // An empty map (present false) answers nothing.
    PointerMap(const PageSource& pages, size_t usableSize, bool present)
        : pages_(pages), entriesPerPage_(usableSize / 5), present_(present && usableSize >= 5) {}

    // The entry for page; type 0 when the map does not cover it or cannot be read.
    PointerMapEntry Entry(uint64_t page) const;

    // The root of the b-tree that page belongs to, following b-tree parents up to a
    // root; 0 when the map does not lead to one.
    uint32_t RootOf(uint64_t page) const;

  private:
    uint64_t MapPageOf(uint64_t page) const;

    PageSource pages_;
    uint64_t entriesPerPage_;
    bool present_;
};

}  // namespace pw::format3
