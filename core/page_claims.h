#pragma once
// The pages one load has given to its cells' overflow chains. A page belongs to one
// chain at most: a chain that reaches a page already given, to another cell or earlier
// in its own chain, is damage (two cells sharing one chain, a chain looping back), and
// following it again would let a small file repeat one long chain once per cell. One
// bit per page of the file, allocated on the first claim, so a load that meets no
// overflow page pays nothing.

#include <cstdint>
#include <vector>

namespace pw {

class PageClaims {
  public:
    // Forgets every claim; pages 1 .. pageCount may be claimed from now on.
    void Reset(uint64_t pageCount) {
        words_.clear();
        pageCount_ = pageCount;
    }
    // False when page was claimed before or lies outside 1 .. pageCount.
    bool Claim(uint64_t page) {
        if (page == 0 || page > pageCount_) return false;
        if (words_.empty()) words_.assign(pageCount_ / 64 + 1, 0);
        uint64_t& word = words_[page / 64];
        const uint64_t bit = uint64_t{1} << (page % 64);
        if (word & bit) return false;
        word |= bit;
        return true;
    }
    void Release(uint64_t page) {
        if (page <= pageCount_ && !words_.empty())
            words_[page / 64] &= ~(uint64_t{1} << (page % 64));
    }

  private:
    std::vector<uint64_t> words_;
    uint64_t pageCount_ = 0;
};

}  // namespace pw
