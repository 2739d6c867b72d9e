/*
 * Copies the payload of overflow chains into scratch.gathered, page by page: each page's first
 * four bytes link to the next page and the rest carries payload. AppendOverflowChain follows a
 * live record's chain, with scratch.Enter stopping loops, and also pages claimed by other chains
 * when the load claims. AppendFreedOverflowChain follows a deleted record's chain through free
 * pages, checking each page's link and trailing bytes and claiming it in ChainClaims for its
 * owner. Both clear scratch.chain first and return how many wanted bytes they could not gather.
 */
#include "core/overflow_chain.h"

#include <algorithm>

namespace pw {

bool OverflowScratch::Enter(uint32_t page) {
    // When not claiming, only a loop within this one chain stops it.
    if (!claiming_) return chain.Enter(page);
    if (claims_.Claim(page)) {
        // The page is recorded so that GiveBackLastChain can release exactly this chain's claims.
        lastChain.push_back(page);
        return true;
    }
    // A loop back into its own chain is cut like any loop; a page of another chain is
    // named, for the load's damage line.
    if (std::find(lastChain.begin(), lastChain.end(), page) == lastChain.end()) reusedPage = page;
    return false;
}

namespace {

// Reads the 4-byte link at the page's start: bytes 00 00 01 02 give page 258 big-endian and
// 0x02010000 otherwise.
uint32_t NextPage(std::span<const uint8_t> page, bool bigEndianLinks) {
    return bigEndianLinks ? (uint32_t{page[0]} << 24) | (uint32_t{page[1]} << 16) |
                                (uint32_t{page[2]} << 8) | page[3]
                          : (uint32_t{page[3]} << 24) | (uint32_t{page[2]} << 16) |
                                (uint32_t{page[1]} << 8) | page[0];
}

}  // namespace

uint64_t AppendOverflowChain(const PageSource& pages, uint32_t first, uint64_t wanted,
                             size_t usableSize, bool bigEndianLinks, OverflowScratch& scratch,
                             const std::vector<bool>* onlyPages) {
    // There is no room for payload, so nothing is gathered, and perPage below cannot wrap around.
    if (usableSize <= 4) return wanted;
    const size_t perPage = usableSize - 4;
    scratch.chain.Clear();
    uint64_t followed = 0;
    uint32_t next = first;
    // A link of 0 fails Contains and ends the chain. Enter is tested last, so a page is claimed
    // only after the other tests pass.
    while (wanted > 0 && pages.Contains(next) && followed < scratch.pageLimit &&
           scratch.Enter(next)) {
        ++followed;
        if (onlyPages && (next >= onlyPages->size() || !(*onlyPages)[next])) break;
        std::span<const uint8_t> page = pages.Page(next, scratch.overflowPage);
        if (page.size() < usableSize) break;
        // With usableSize 1024, perPage is 1020, so 2500 wanted bytes come as 1020, 1020 and 460.
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(wanted, perPage));
        scratch.gathered.append(reinterpret_cast<const char*>(page.data() + 4), chunk);
        wanted -= chunk;
        next = NextPage(page, bigEndianLinks);
    }
    return wanted;
}

uint64_t AppendFreedOverflowChain(const PageSource& pages, uint32_t first, uint64_t wanted,
                                  size_t usableSize, bool bigEndianLinks, OverflowScratch& scratch,
                                  const std::vector<bool>& freePages, ChainClaims& claims,
                                  uint64_t owner) {
    if (usableSize <= 4) return wanted;
    const size_t perPage = usableSize - 4;
    scratch.chain.Clear();
    uint32_t next = first;
    // A page must still be marked free. Only loops are checked here; other records' pages are
    // checked by claims below.
    while (wanted > 0 && pages.Contains(next) && next < freePages.size() && freePages[next] &&
           scratch.chain.Enter(next)) {
        std::span<const uint8_t> page = pages.Page(next, scratch.overflowPage);
        if (page.size() < usableSize) break;
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(wanted, perPage));
        const uint32_t link = NextPage(page, bigEndianLinks);
        const bool last = chunk == wanted;
        const std::span<const uint8_t> tail = page.subspan(4 + chunk, perPage - chunk);
        // With perPage 1020 and 460 bytes left, the page is the last one, so its link must be 0
        // and bytes 464..1023 must be zero. With 2500 bytes left, it gives 1020 bytes and needs a
        // nonzero link.
        const bool fits = last ? link == 0 && std::all_of(tail.begin(), tail.end(),
                                                          [](uint8_t b) { return b == 0; })
                               : link != 0;
        // The page is claimed only once it fits, so a page taken for other use is never charged to
        // this owner.
        if (!fits || !claims.Claim(next, owner)) break;
        scratch.gathered.append(reinterpret_cast<const char*>(page.data() + 4), chunk);
        wanted -= chunk;
        next = link;
    }
    return wanted;
}

}  // namespace pw
