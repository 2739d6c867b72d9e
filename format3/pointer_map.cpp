/*
 * Reads the pointer map of an auto-vacuum file to learn which b-tree a page belongs to. Entry
 * finds a page's map page and reads its 5-byte entry: a type byte and a 4-byte parent. RootOf
 * climbs those parent links until it reaches a page marked as a root.
 */
#include "format3/pointer_map.h"

#include <array>

#include "core/byte_cursor.h"

namespace pw::format3 {
namespace {

// B-trees are at most a few dozen levels deep; a longer parent chain is a loop.
constexpr int kMaxDepth = 64;

}  // namespace

uint64_t PointerMap::MapPageOf(uint64_t page) const {
    const uint64_t stride = entriesPerPage_ + 1;
    // Map pages recur every entriesPerPage_ + 1 pages from page 2; with 819 entries per page, page
    // 900 maps to page 822.
    uint64_t mapPage = (page - 2) / stride * stride + 2;
    // The page holding the byte at offset 2^30 is never a map page, so a map page that would fall
    // there moves one page on.
    const uint64_t pendingBytePage = (uint64_t{1} << 30) / pages_.pageSize() + 1;
    if (mapPage == pendingBytePage) ++mapPage;
    return mapPage;
}

PointerMapEntry PointerMap::Entry(uint64_t page) const {
    PointerMapEntry entry;
    if (!present_ || pages_.pageSize() == 0 || page < 3 || !pages_.Contains(page) ||
        !pages_.reader())
        return entry;
    const uint64_t mapPage = MapPageOf(page);
    if (page <= mapPage || page - mapPage > entriesPerPage_ || !pages_.Contains(mapPage))
        return entry;
    std::array<uint8_t, 5> bytes{};
    // The entry for the first page after the map page is at offset 0, the next at 5, and so on.
    if (!pages_.ReadInPage(mapPage, 5 * (page - mapPage - 1), bytes.data(), bytes.size()))
        return entry;
    ByteCursor cursor(bytes);
    entry.type = cursor.U8();
    entry.parent = cursor.U32BE();
    return entry;
}

uint32_t PointerMap::RootOf(uint64_t page) const {
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        if (page == 1) return 1;  // the schema's root, which the map does not list
        const PointerMapEntry entry = Entry(page);
        if (entry.type == kMapRoot) return static_cast<uint32_t>(page);
        // A page that is not a b-tree page, or that names itself as its parent, has no root that
        // can be found.
        if (entry.type != kMapBtree || entry.parent == page) return 0;
        page = entry.parent;
    }
    return 0;
}

}  // namespace pw::format3
