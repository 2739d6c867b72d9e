#pragma once
// Table leaf pages that no walk from a root reaches. In a sound file every table leaf
// hangs below the schema's root or a table's root, or lies on the freelist. When an
// interior page or a root is damaged, the leaves below it are cut off from their tree
// but their cells are intact: these pages are found here and given back to the table
// they belong to, so a damaged branch costs only the damaged page itself.
//
// Which table a page belongs to is told, in this order, by the pointer map of an
// auto-vacuum file (the parent chain up to a root), and by the shape of its records
// (record_shape.h): the table that most of its records fit, and fit best. A page whose
// records fit no table is "lost": its rows are listed under a table of their own.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pw::format3 {

class sqlite_ver3;

struct OrphanPages {
    // Per table, at the table's position in the engine's list: its orphan leaves in the
    // order of their first rowid, and the cells they hold.
    std::vector<std::vector<uint32_t>> ofTable;
    std::vector<uint64_t> cellsOfTable;
    // Leaves that hold schema records (the schema's own tree was damaged).
    std::vector<uint32_t> schema;
    // Leaves whose records fit no table, ascending, the cells they hold and the most
    // values one of their records stores.
    std::vector<uint32_t> lost;
    uint64_t lostCells = 0;
    size_t lostColumns = 0;

    const std::vector<uint32_t>& Of(size_t table) const {
        static const std::vector<uint32_t> none;
        return table < ofTable.size() ? ofTable[table] : none;
    }
    uint64_t CellsOf(size_t table) const { return table < cellsOfTable.size() ? cellsOfTable[table] : 0; }
    size_t Count() const;
};

// Finds the orphan leaves of the engine's file and gives each to a table, to the schema,
// or to the lost pages. Reads every interior page of every table and the schema, and
// the orphan leaves themselves; on a sound file it finds nothing.
OrphanPages FindOrphanPages(const sqlite_ver3& engine);

}  // namespace pw::format3
