#pragma once
// A database of every kind of table the full-text and r-tree modules make.

namespace pw::test {

// Every kind of table the modules make (fts3, fts4, fts5, content='' and external
// content, 2-D and 3-D r-trees with and without auxiliary columns, rtree_i32), with
// values of every type, rows deleted, and an r-tree of 2,000 rows whose root is an
// interior node. The virtual tables: notes3, notes4, notes5, blind5 (content=''),
// outer4 and outer5 (content=source), boxes, cubes, grid (rtree_i32) and many.
extern const char* const kVirtualTables;

}  // namespace pw::test
