#pragma once
// Pages of the database inside the opened file. Page n (from 1) starts at
// startOffset + (n - 1) * pageSize. A page is handed out whole or not at all: a page
// number of 0, past the page count, or none of whose bytes the file holds gives an empty
// span, which every reader treats as a page that cannot be read. A page the file ends
// inside (a cut file) comes with its missing bytes as zeros.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "core/reader.h"

namespace pw {

// Caller-owned room for one page, used only when the reader is not in memory. The
// span a call returns stays valid until the same buffer is passed again.
using PageBuffer = std::vector<uint8_t>;

class PageSource {
  public:
    PageSource() = default;
    PageSource(const Reader* reader, uint64_t startOffset, uint32_t pageSize, uint64_t pageCount)
        : reader_(reader), startOffset_(startOffset), pageSize_(pageSize), pageCount_(pageCount) {}

    uint32_t pageSize() const { return pageSize_; }
    uint64_t pageCount() const { return pageCount_; }
    uint64_t startOffset() const { return startOffset_; }
    const Reader* reader() const { return reader_; }

    bool Contains(uint64_t page) const { return page >= 1 && page <= pageCount_; }
    uint64_t Offset(uint64_t page) const { return startOffset_ + (page - 1) * pageSize_; }

    std::span<const uint8_t> Page(uint64_t page, PageBuffer& scratch) const;

    // Lets the system drop pages 1..page of a mapped file from memory (see Reader::Release).
    void ReleaseThrough(uint64_t page) const;
    // Lets the system drop what a read of page mapped: a touch of a mapped file may map a
    // whole run of the file around it (large folios of the page cache, up to 2 MiB), so
    // reads scattered over a large file would otherwise keep most of it resident.
    void ReleaseAround(uint64_t page) const;

  private:
    const Reader* reader_ = nullptr;
    uint64_t startOffset_ = 0;
    uint32_t pageSize_ = 0;
    uint64_t pageCount_ = 0;
};

// For reads that pass through a large file once: every 4 MiB of pages read, lets the
// system drop the mapped file's pages, so that the pass does not keep the file resident.
class ReleasePacer {
  public:
    explicit ReleasePacer(const PageSource& pages)
        : pages_(pages),
          every_(pages.pageSize() ? std::max<uint64_t>(1, kRun / pages.pageSize()) : 1) {}

    void PageRead() {
        if (++read_ % every_ == 0) pages_.ReleaseThrough(pages_.pageCount());
    }

  private:
    static constexpr uint64_t kRun = 4 * 1024 * 1024;
    PageSource pages_;
    uint64_t every_;
    uint64_t read_ = 0;
};

}  // namespace pw
