#pragma once
// The deleted rows of a lost-and-found table: the cells of the freelist pages of its
// shape (LostShape::freedPages). A table page freed whole keeps its cells as they
// stood, so each is read as a cut-off page's cell is, and listed as the lost-and-found
// table lists its rows (page, rowid, then the values), after where it was found.
//
// Only records read whole and from the page alone are listed. A record whose overflow
// chain was freed with it may read pages taken for other use since, with nothing in the
// record to tell: such a record, and one whose values are damaged, is left out.

#include <cstdint>
#include <functional>

#include "core/orphan_pages.h"
#include "core/sqlite_base.h"
#include "core/table_loader.h"

namespace pw {

// cellOffset gives the byte offset within its page of the cell a row's locator names;
// maxLocal, the most payload bytes a cell keeps in its page.
void LoadLostDeletedRows(sqlite_base& engine, const OrphanPages& orphans, const TableLoad& load,
                         TableRowSource& source, size_t maxLocal,
                         const std::function<uint32_t(RowLocator)>& cellOffset, RowSink& sink);

}  // namespace pw
