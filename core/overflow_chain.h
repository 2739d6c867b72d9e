#pragma once
// The overflow chains of both formats. Every page of a chain starts with the 4-byte
// number of the next page (0 on the last one) and holds payload bytes from there up to
// the page's usable size:
//
//   0  4            next overflow page (big-endian in format 3, the file's order in format 2)
//   4  usable - 4   payload bytes; the last page uses only what remains

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/chain_guard.h"
#include "core/page_claims.h"
#include "core/page_source.h"

namespace pw {

// Room a payload reader reuses from cell to cell.
struct OverflowScratch {
    std::string gathered;
    PageBuffer overflowPage;
    ChainGuard chain;

    // A load gives each overflow page to one chain (ClaimPagesOnce); without it, a chain
    // is checked only against itself.
    void ClaimPagesOnce(uint64_t pageCount) {
        claiming_ = true;
        claims_.Reset(pageCount);
    }
    // A new cell's payload: what the previous chain met is forgotten, its claims kept.
    void StartPayload() {
        lastChain.clear();
        reusedPage = 0;
    }
    // The cell is read again (another extent): its last chain's pages are free again.
    void GiveBackLastChain() {
        for (uint32_t page : lastChain) claims_.Release(page);
        StartPayload();
    }
    // Claims page for the chain being read; false ends the chain.
    bool Enter(uint32_t page);

    // The pages the last chain used, in order (kept only while claiming).
    std::vector<uint32_t> lastChain;
    // The page at which the last chain met one that another chain of the load had used
    // (0: none); the later chain ends there, cut short.
    uint32_t reusedPage = 0;
    // Chains are followed for at most this many pages: a row decoded again ends where
    // its load ended it.
    uint64_t pageLimit = std::numeric_limits<uint64_t>::max();

  private:
    bool claiming_ = false;
    PageClaims claims_;
};

// Appends the next `wanted` payload bytes of the chain that starts at page `first` to
// scratch.gathered and returns how many of them the chain did not give (0: complete).
// The chain ends early at a page outside the database, one already on the chain (or,
// while claiming, used by another chain of the load), one the file no longer holds, or
// after scratch.pageLimit pages, so a damaged chain costs only the rest of its payload.
// With onlyPages, it also ends at a page not marked there: the chain of a deleted record
// is intact only as far as its pages are still free, and a page taken for other use
// since holds other bytes.
uint64_t AppendOverflowChain(const PageSource& pages, uint32_t first, uint64_t wanted,
                             size_t usableSize, bool bigEndianLinks, OverflowScratch& scratch,
                             const std::vector<bool>* onlyPages = nullptr);

}  // namespace pw
