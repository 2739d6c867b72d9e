#include "core/page_source.h"

namespace pw {

std::span<const uint8_t> PageSource::Page(uint64_t page, PageBuffer& scratch) const {
    if (!reader_ || pageSize_ == 0 || !Contains(page)) return {};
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

void PageSource::ReleaseAround(uint64_t page) const {
    constexpr uint64_t kMappedRun = 2 * 1024 * 1024;
    if (!reader_ || !Contains(page)) return;
    const uint64_t begin = Offset(page) / kMappedRun * kMappedRun;
    reader_->Release(begin, kMappedRun + pageSize_);
}

void PageSource::ReleaseThrough(uint64_t page) const {
    if (reader_ && page >= 1) reader_->Release(startOffset_, page * uint64_t{pageSize_});
}

}  // namespace pw
