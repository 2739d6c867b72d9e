#pragma once
// Index pages that a lost schema leaves behind hold either a WITHOUT ROWID table's rows
// or an ordinary index's entries: the indexed values of a row, then its rowid. The
// first are rows to list; the second only repeat rows that table leaves already give,
// and listed as a table of their own they would be rows no table of the file has.
//
// A shape of index cells is taken for an index when its last column holds only numbers
// and the cells sampled across its pages each name, by that last value, a row of the
// lost table leaves that holds every other value of the cell.

#include "core/orphan_pages.h"

namespace pw::format3 {

class sqlite_ver3;

// Takes out of found.lost the shapes of index cells that are an index over lost rows,
// and returns how many pages they held.
size_t DropLostIndexEntries(const sqlite_ver3& engine, OrphanPages& found);

}  // namespace pw::format3
