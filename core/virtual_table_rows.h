#pragma once
// The rows of a virtual table, read from the tables its module keeps them in, with the
// virtual table's own columns and rowids, as a query of the table lists them:
//
//   fts3, fts4  name_content (docid, c0, c1, ...): rowid docid, values c0, c1, ...
//   fts5        name_content (id, c0, c1, ...):    rowid id, values c0, c1, ...
//   content=t   the columns of t of the same names, rowid t's (fts5: content_rowid)
//   content=''  name_docsize: the rowids alone; no value was ever stored
//   r-tree      name_node's blobs walked from node 1; auxiliary values from name_rowid
//
// Each load of a virtual table is one or two loads of those tables, so their pages cut
// off from the tree count as they do for the tables themselves.

#include <cstdint>

#include "core/sqlite_base.h"

namespace pw {

// The table of the schema a virtual table reads from: the last listed of that name,
// neither dropped, lost-and-found nor virtual; null when there is none.
const TableInfo* StoredTableNamed(const Schema& schema, std::string_view name);

// withLanguageId: an fts4 table's rows also end in their language id (0 where its
// content table does not hold one), for a rebuild that inserts them with it.
void LoadVirtualTableRows(sqlite_base& engine, const TableLoad& load, RowSink& sink,
                          bool withLanguageId = false);

// The rows LoadVirtualTableRows lists; it moves no progress bar.
uint64_t CountVirtualTableRows(sqlite_base& engine, const TableInfo& table);

}  // namespace pw
