#pragma once
// Texts made from a scanned table, in the forms the engine has always written them.
// They are outputs only: nothing reads one back into a table, since a name may hold
// the descriptor's own separators ("+", "~", "#").

#include <string>
#include <vector>

#include "core/schema.h"

namespace pw {

// The name as the scan read it, "+", each column's heading followed by "~", "#" and the
// root page in decimal: "t1 +id< P.K >~name~#2".
std::string TableDescriptor(const TableInfo& table);

// "create Table [t1] ( [id]  INTEGER, [name]  TEXT )": bracketed cleaned names and
// each column's generated type, separated as the table's dialect separates them.
std::string GeneratedCreateTable(const TableInfo& table);

// Each column's generated type, trimmed.
std::vector<std::string> GeneratedColumnTypes(const TableInfo& table);

}  // namespace pw
