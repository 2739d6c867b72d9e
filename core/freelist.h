#pragma once
// The freelist: pages the database no longer uses, kept for reuse. The file header names
// the first trunk page; each trunk page lists leaf pages and links to the next trunk.
// Both formats lay it out alike, format 3 big-endian, format 2 in the file's byte order:
//
//   offset  size  field (trunk page)
//   0       4     next trunk page (0: last)
//   4       4     number of leaf pages listed here, L
//   8       4*L   leaf page numbers
//
// A leaf page's bytes are left as they were when it was freed, so it may still hold the
// cells of the b-tree page it was. Trunk pages are pages of the freelist too.

#include <cstdint>
#include <vector>

#include "core/page_source.h"

namespace pw {

// The pages of the freelist that starts at firstTrunk, trunks and leaves, in chain
// order. A trunk already read, a page outside the database or a count that runs past the
// usable area ends that part of the list; at most pageCount pages come back. trunkPages,
// when given, receives the trunk pages among them (their first 8 + 4 * L bytes are the
// list; the rest is what the page held before). Format 2 files may store the numbers
// little-endian (bigEndian false).
std::vector<uint32_t> ReadFreelist(const PageSource& pages, uint32_t firstTrunk, size_t usableSize,
                                   std::vector<uint32_t>* trunkPages = nullptr,
                                   bool bigEndian = true);

}  // namespace pw
