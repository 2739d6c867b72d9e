#pragma once
// The column headings of a table in the grid: the display names its descriptor in
// tableSpecs lists ("orders+id< P.K >~total~#5" gives "id< P.K >" and "total").

#include <string>
#include <string_view>
#include <vector>

#include "core/schema.h"

namespace pw::ui {

// The headings of a descriptor. With the parsed table at hand, the descriptor is read
// from its end against the table's own column names, so that a name holding "+", "~"
// or "#" keeps its place; without it (or when the two disagree) the descriptor is
// split at its separators.
std::vector<std::string> TableHeadings(std::string_view descriptor, const TableInfo* table);

}  // namespace pw::ui
