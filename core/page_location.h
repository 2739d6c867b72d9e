#pragma once
// Where one image of a page lies: in the database file, a write-ahead log's frame or a
// rollback journal's record.

#include <cstdint>

namespace pw {

enum class PageOrigin : uint8_t { File, Wal, Journal };

struct PageLocation {
    PageOrigin origin = PageOrigin::File;
    uint64_t offset = 0;  // of the page image in its source
    friend bool operator==(const PageLocation&, const PageLocation&) = default;
};

// One number per page image, so that an image several versions share is read once.
inline uint64_t LocationKey(PageLocation at) {
    return uint64_t{static_cast<uint8_t>(at.origin)} << 62 | at.offset;
}

}  // namespace pw
