#pragma once
// CREATE VIRTUAL TABLE statements of the full-text (fts3, fts4, fts5) and r-tree
// (rtree, rtree_i32) modules: the columns a query of the table shows, and where the
// module keeps their values. Other modules are not read: their rows are in tables only
// they understand.

#include <optional>
#include <string>
#include <string_view>

#include "core/schema.h"

namespace pw {

// statement starts at the CREATE keyword. Nothing when it names no module read here or
// its arguments do not describe a table the module would make.
std::optional<TableInfo> ParseVirtualTable(std::string_view statement);

// The module's name as CREATE VIRTUAL TABLE writes it ("fts5", "rtree_i32").
const char* VirtualModuleName(VirtualModule module);

// Whether name is one of the tables the module makes for the virtual table: the full-
// text tables' _content, _segments, _segdir, _docsize, _stat, _data, _idx, _config; the
// r-tree's _node, _rowid, _parent.
bool IsShadowTableOf(const TableInfo& virtualTable, std::string_view name);

}  // namespace pw
