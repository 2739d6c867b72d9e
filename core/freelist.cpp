/*
 * Follows the freelist's trunk chain, collecting each trunk and then the in-range leaves it lists.
 */
#include "core/freelist.h"

#include <algorithm>

#include "core/byte_cursor.h"
#include "core/chain_guard.h"

namespace pw {

std::vector<uint32_t> ReadFreelist(const PageSource& pages, uint32_t firstTrunk, size_t usableSize,
                                   std::vector<uint32_t>* trunkPages, bool bigEndian) {
    std::vector<uint32_t> list;
    ChainGuard trunks;
    PageBuffer buffer;
    // Room after the 8-byte link and count: usable 1024 holds (1024 - 8) / 4 = 254 leaves.
    const size_t maxLeaves = usableSize >= 8 ? (usableSize - 8) / 4 : 0;
    for (uint32_t trunk = firstTrunk; trunk != 0 && list.size() < pages.pageCount();) {
        if (!pages.Contains(trunk) || !trunks.Enter(trunk)) break;
        std::span<const uint8_t> bytes = pages.Page(trunk, buffer);
        if (bytes.empty()) break;
        list.push_back(trunk);
        if (trunkPages) trunkPages->push_back(trunk);
        // Bytes past usableSize are reserved, never leaf numbers; cursor.ok() turns false when a
        // count outruns the page.
        ByteCursor cursor(bytes.first(std::min(bytes.size(), usableSize)));
        auto u32 = [&] { return bigEndian ? cursor.U32BE() : cursor.U32LE(); };
        const uint32_t next = u32();
        const size_t count = std::min<size_t>(u32(), maxLeaves);
        for (size_t i = 0; i < count && cursor.ok(); ++i) {
            const uint32_t leaf = u32();
            if (cursor.ok() && pages.Contains(leaf)) list.push_back(leaf);
        }
        trunk = next;
    }
    // The last trunk's leaves can push past pageCount, so the list is cut back.
    if (list.size() > pages.pageCount()) list.resize(pages.pageCount());
    return list;
}

}  // namespace pw
