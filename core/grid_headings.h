#pragma once
// The column headings of a table's grid: one per column, the key column's name ending
// in "< P.K >", the same labels the table's descriptor carries.

#include <string>
#include <vector>

#include "core/sqlite_base.h"

namespace pw {

std::vector<std::string> GridHeadings(const sqlite_base& engine, size_t tableIndex);

}  // namespace pw
