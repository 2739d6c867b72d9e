#include "core/grid_headings.h"

#include "core/column_types.h"

namespace pw {

// Taken from the parsed table, never from the descriptor text: a name may hold the
// descriptor's own separators ("+", "~", "#"), and reading them back would cut it short.
std::vector<std::string> GridHeadings(const sqlite_base& engine, size_t tableIndex) {
    std::vector<std::string> headings;
    if (tableIndex >= engine.schema().tables().size()) return headings;
    for (const ColumnInfo& column : engine.schema().tables()[tableIndex].columns) {
        const bool marked = column.keyMarked || column.rowidAlias;
        headings.push_back(column.name + (marked ? std::string(kKeyMark) : ""));
    }
    return headings;
}

}  // namespace pw
