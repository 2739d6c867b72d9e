#pragma once
// Table leaf pages of a format 3 file that no walk from a root reaches (core/orphan_pages.h
// says what becomes of them). A candidate is a page whose header says table leaf (13),
// that no walk from the schema's root or a rowid table's root reaches and that is not on
// the freelist; its records are judged against every table (record_shape.h), and the
// pointer map of an auto-vacuum file names its tree where it can.

#include "core/orphan_pages.h"

namespace pw::format3 {

class sqlite_ver3;

// Finds the cut-off leaves of the engine's file and gives each to a table, to the schema,
// or to the lost pages. Reads every interior page of every table and the schema, and the
// cut-off leaves themselves; on a sound file it finds nothing.
OrphanPages FindOrphanPages(const sqlite_ver3& engine);

}  // namespace pw::format3
