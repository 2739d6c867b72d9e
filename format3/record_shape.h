#pragma once
// Whether a record could be a row of a table, judged by its header alone: how many
// values it stores and of which kinds. For records that no walk from a table's root
// leads to (pages cut off from their tree, deleted cells, freelist pages), which carry
// no table name.
//
// SQLite's affinities make some kinds impossible in a column, and others only unusual:
//
//   column                 expected              unusual        impossible
//   rowid alias            NULL                  -              anything else
//   TEXT affinity          text, blob, NULL      -              integer, real
//   INTEGER, NUMERIC       integer, real, NULL   text, blob     -
//   REAL                   real, integer, NULL   text, blob     -
//   BLOB (no type)         anything              -              -
//
// A record fits a table when it holds no impossible value and at most as many values as
// the table stores (fewer: rows written before ALTER TABLE ADD COLUMN).

#include <cstdint>
#include <span>
#include <vector>

#include "core/affinity.h"
#include "core/orphan_pages.h"
#include "core/schema.h"

namespace pw::format3 {

// A record header: its serial types and the sizes they add up to.
struct RecordShape {
    std::vector<uint64_t> types;
    uint64_t headerSize = 0;
    uint64_t bodySize = 0;
    uint64_t RecordSize() const { return headerSize + bodySize; }
};

// Reads the header at the start of bytes into shape. False unless the header size is a
// varint at least as long as itself and no longer than bytes, every serial type in it is
// a whole varint, and none is reserved (10, 11). At most maxTypes types are accepted.
bool ReadRecordShape(std::span<const uint8_t> bytes, size_t maxTypes, RecordShape& shape);

// A table's stored columns in storage order, with what each may hold.
class TableShape {
public:
    explicit TableShape(const TableInfo& table);

    size_t storedCount() const { return columns_.size(); }
    RecordFit Fit(std::span<const uint64_t> types) const;

private:
    struct Column {
        Affinity affinity = Affinity::Blob;
        bool rowidAlias = false;
    };
    std::vector<Column> columns_;
};

}  // namespace pw::format3
