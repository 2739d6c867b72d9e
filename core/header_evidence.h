#pragma once
// The pages of a format 3 file as evidence for its header. A damaged or forged header
// must not hide intact pages: each field the engines rely on (page size, reserved
// bytes, text encoding) is checked against what the pages hold, and where the header
// cannot be right the value the pages agree on is used instead, with the evidence
// written down for the log.
//
// A b-tree page header, at byte 0 of a page (byte 100 of page 1):
//
//   offset  size  field
//   0       1     type: 2 interior index, 5 interior table, 10 leaf index, 13 leaf table
//   1       2     first freeblock (0: none)
//   3       2     number of cells
//   5       2     start of the cell content area (0 stands for 65536)
//   7       1     fragmented free bytes
//   8       4     right-most child (interior pages only)
//
// The cell pointers, 2 bytes each, follow at 8 (leaf) or 12 (interior).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/reader.h"

namespace pw {

// A page size SQLite can write: a power of two from 512 to 65536.
bool IsPageSize(int64_t size);

// What one page says about the geometry it was written with.
struct PageLook {
    // A b-tree page with at least one cell, its header and every cell pointer inside
    // usable and consistent with each other.
    bool clean = false;
    // Where the cell or freeblock at the highest offset ends, when that can be told
    // without knowing the reserved bytes; 0 when it cannot.
    uint32_t topEnd = 0;
};

// Looks at page (its whole bytes; the b-tree header begins at headerAt) as if the
// last usable bytes of it were usable.
PageLook LookAtPage(std::span<const uint8_t> page, size_t headerAt, uint32_t usable);

// The header fields as the probe settles them.
struct SettledHeader {
    int64_t pageSize = 0;
    uint8_t reservedBytes = 0;
    uint32_t textEncoding = 0;  // 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    bool sound = true;          // no field had to be inferred
    std::vector<std::string> notes;
};

// The pages read for evidence on an open: enough for hundreds of pages of any size,
// little enough that a check costs milliseconds.
inline constexpr uint64_t kEvidenceBytes = 4u << 20;

// Checks the 100-byte header at start against the pages that follow it (within
// evidenceBytes of it), and infers each field that is impossible or contradicted.
SettledHeader SettleHeader(const Reader& reader, uint64_t start,
                           uint64_t evidenceBytes = kEvidenceBytes);

// True when the bytes at start look like the first page of a format 3 file whatever
// its first 100 bytes hold: page 1's b-tree header at byte 100 is a clean table page
// at some page size.
bool PagesLookLikeFormat3(const Reader& reader, uint64_t start);

}  // namespace pw
