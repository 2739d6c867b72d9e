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
#include <unordered_map>
#include <unordered_set>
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

// The free pages the overflow chains of deleted records pass through, each with the
// record whose chain took it. A page on the chains of two different records holds the
// bytes of one of them at most, and which is not known: it is certain for neither.
class ChainClaims {
  public:
    // False when page is another record's, or contested since.
    bool Claim(uint32_t page, uint64_t owner) {
        if (contested_.count(page)) return false;
        const auto [at, added] = owners_.emplace(page, owner);
        if (added || at->second == owner) return true;
        contested_.insert(page);
        return false;
    }

  private:
    std::unordered_map<uint32_t, uint64_t> owners_;
    std::unordered_set<uint32_t> contested_;
};

// AppendOverflowChain for the chain of a deleted record, which SQLite gave back to the
// freelist: each page must still be a free page (freePages), on no other record's chain
// (claims, as owner), and link as its place in the chain needs: to a next page while
// more bytes are wanted, to none on the last page, whose bytes past the payload are
// zeros (SQLite hands out a reused page zeroed). A page that does not fit was taken for
// other use since: the chain ends before it, and the bytes it holds are not the record's.
uint64_t AppendFreedOverflowChain(const PageSource& pages, uint32_t first, uint64_t wanted,
                                  size_t usableSize, bool bigEndianLinks, OverflowScratch& scratch,
                                  const std::vector<bool>& freePages, ChainClaims& claims,
                                  uint64_t owner);

}  // namespace pw
