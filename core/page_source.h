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

#include "core/page_versions.h"
#include "core/reader.h"

namespace pw {

// PageBuffer (core/page_versions.h): caller-owned room for one page, used only when
// the reader is not in memory. The span a call returns stays valid until the same
// buffer is passed again.

class PageSource {
  public:
    PageSource() = default;
    PageSource(const Reader* reader, uint64_t startOffset, uint32_t pageSize, uint64_t pageCount)
        : reader_(reader), startOffset_(startOffset), pageSize_(pageSize), pageCount_(pageCount) {}
    PageSource(const Reader* reader, uint64_t startOffset, uint32_t pageSize,
               const PageVersions* versions)
        : reader_(reader),
          startOffset_(startOffset),
          pageSize_(pageSize),
          pageCount_(versions->PageCount(versions->Current())),
          versions_(versions),
          snapshot_(versions->Current()) {}

    uint32_t pageSize() const { return pageSize_; }
    uint64_t pageCount() const { return pageCount_; }
    uint64_t startOffset() const { return startOffset_; }
    const Reader* reader() const { return reader_; }
    const PageVersions* versions() const { return versions_; }
    int64_t snapshot() const { return snapshot_; }
    // The same pages as they stood at another snapshot (see PageVersions).
    PageSource AtSnapshot(int64_t snapshot) const;

    bool Contains(uint64_t page) const { return page >= 1 && page <= pageCount_; }
    uint64_t Offset(uint64_t page) const { return startOffset_ + (page - 1) * pageSize_; }

    std::span<const uint8_t> Page(uint64_t page, PageBuffer& scratch) const;
    // Copies count bytes from offset inside page; false (and zeros) when they cannot all
    // be read.
    bool ReadInPage(uint64_t page, uint64_t offset, uint8_t* destination, size_t count) const;
    // True when bytes lie in memory that stays readable as long as the source does (a
    // file or log in memory), so that a row may point into it instead of copying.
    bool Lasting(std::span<const uint8_t> bytes) const;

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
    const PageVersions* versions_ = nullptr;
    int64_t snapshot_ = 0;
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
