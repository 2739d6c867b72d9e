#pragma once
// Tables that were dropped. DROP TABLE deletes the table's record from the schema b-tree
// and gives its pages to the freelist; with secure_delete off both stay as they were.
// The record is carved from the free space of the schema's leaves like any deleted row
// (format3/cell_carver.h), read as a schema record:
//
//   type (text "table"), name (text), tbl_name (text), rootpage (integer), sql (text)
//
// and its CREATE statement becomes a table of the engine marked dropped: it has no live
// rows (its root page may belong to another table by now), and its deleted rows are the
// records of the freelist and of pages that fit no table.

#include <cstdint>
#include <span>

#include "core/schema_collector.h"

namespace pw::format3 {

class sqlite_ver3;

// Adds the dropped tables whose records stand in the free space of schemaLeaves: a name
// no table of the file has now, and a statement that parses.
void AddDroppedTables(sqlite_ver3& engine, std::span<const uint32_t> schemaLeaves,
                      const SchemaDialect& dialect);

}  // namespace pw::format3
