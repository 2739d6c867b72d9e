#pragma once
// B-tree pages of a 2.1-format file that no walk from a root reaches (core/orphan_pages.h
// says what becomes of them). This format's pages carry no type byte, so a candidate is
// any page from 2 on that no walk from the schema's root or a table's root reaches and
// that is not on the freelist; it counts when its next-cell chain holds table cells
// (4-byte keys) whose records are sound, and those records are judged by their field
// count against every table. Interior cells hold records too, so an interior page cut
// off from its parent gives its own rows, and its children are found on their own.
//
// The freelist starts at the page that page 1 names at offset 52 (core/freelist.h).

#include "core/orphan_pages.h"

namespace pw::format2 {

class sqlite_ver2;

OrphanPages FindOrphanPages(const sqlite_ver2& engine);

}  // namespace pw::format2
