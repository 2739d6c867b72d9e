/*
 * Hands out database pages as spans. A page's image comes from PageVersions at this source's
 * snapshot when one exists; otherwise it is the file's bytes, pointed into when the reader is in
 * memory and copied into the caller's PageBuffer when it is not. AtSnapshot copies the source for
 * another snapshot with that snapshot's page count, and the Release calls let a mapped file's
 * memory go.
 */
#include "core/page_source.h"

#include <cstring>

namespace pw {

std::span<const uint8_t> PageSource::Page(uint64_t page, PageBuffer& scratch) const {
    if (!reader_ || pageSize_ == 0 || !Contains(page)) return {};
    // An image in the log or journal wins over the file's bytes. If that image cannot be read, the
    // page is empty rather than taken from the file.
    if (versions_)
        if (std::optional<PageLocation> at = versions_->Find(page, snapshot_))
            return versions_->Bytes(*at, pageSize_, scratch);
    uint64_t offset = Offset(page);
    const uint64_t length = reader_->Length();
    if (offset >= length) return {};
    const uint8_t* data = reader_->Data();
    if (data && offset + pageSize_ <= length) return {data + offset, pageSize_};
    scratch.resize(pageSize_);
    // ReadAt zero-fills what lies past the end of the file.
    if (!reader_->ReadAt(offset, scratch.data(), pageSize_) && offset + pageSize_ <= length)
        return {};
    return {scratch.data(), pageSize_};
}

bool PageSource::ReadInPage(uint64_t page, uint64_t offset, uint8_t* destination,
                            size_t count) const {
    const bool inside = reader_ && Contains(page) && offset + count <= pageSize_;
    std::optional<PageLocation> version;
    if (inside && versions_) version = versions_->Find(page, snapshot_);
    // With no newer image, the bytes are read straight from the file.
    if (inside && !version) return reader_->ReadAt(Offset(page) + offset, destination, count);
    if (version) {
        PageBuffer scratch;
        std::span<const uint8_t> bytes = versions_->Bytes(*version, pageSize_, scratch);
        if (!bytes.empty()) {
            std::memcpy(destination, bytes.data() + offset, count);
            return true;
        }
    }
    std::memset(destination, 0, count);
    return false;
}

bool PageSource::Lasting(std::span<const uint8_t> bytes) const {
    auto within = [&](const Reader* source) {
        const uint8_t* memory = source ? source->Data() : nullptr;
        return memory && bytes.data() >= memory &&
               bytes.data() + bytes.size() <= memory + source->Length();
    };
    if (within(reader_)) return true;
    return versions_ && (within(versions_->LogReader()) || within(versions_->JournalReader()));
}

PageSource PageSource::AtSnapshot(int64_t snapshot) const {
    PageSource at = *this;
    if (!versions_) return at;
    at.snapshot_ = snapshot;
    at.pageCount_ = versions_->PageCount(snapshot);
    return at;
}

void PageSource::ReleaseAround(uint64_t page) const {
    constexpr uint64_t kMappedRun = 2 * 1024 * 1024;
    if (!reader_ || !Contains(page)) return;
    // Rounds down to a 2 MiB boundary and adds one page, for a page that straddles it. A page at
    // offset 3 MiB releases 2 MiB plus one page, starting at 2 MiB.
    const uint64_t begin = Offset(page) / kMappedRun * kMappedRun;
    reader_->Release(begin, kMappedRun + pageSize_);
}

void PageSource::ReleaseThrough(uint64_t page) const {
    // Page 0 releases nothing; page n releases n pages' worth of bytes from startOffset.
    if (reader_ && page >= 1) reader_->Release(startOffset_, page * uint64_t{pageSize_});
}

}  // namespace pw
