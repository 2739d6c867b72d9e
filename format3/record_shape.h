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
//   TEXT affinity          text, NULL            blob           integer, real
//   INTEGER, NUMERIC       integer, real, NULL   text, blob     -
//   REAL                   real, integer, NULL   text, blob     -
//   BLOB (no type)         -                     -              -
//
// A record fits a table when it holds no impossible value and at most as many values as
// the table stores (fewer: rows written before ALTER TABLE ADD COLUMN). A column without
// a type takes anything and so tells nothing: of two tables a record fits as well, the
// one whose declared types expect more of its values fits it better.

#include <cstdint>
#include <span>
#include <string>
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

// The class of value a serial type stores, as lost records are grouped by (0 for NULL).
uint8_t ClassOf(uint64_t serialType);

// A table's stored columns in storage order, with what each may hold.
class TableShape {
  public:
    explicit TableShape(const TableInfo& table);

    size_t storedCount() const { return columns_.size(); }
    // The first stored value is the rowid alias, which a record always holds as NULL.
    bool FirstIsRowidAlias() const { return !columns_.empty() && columns_[0].rowidAlias; }
    // The affinity of stored column i (BLOB past the last).
    Affinity StoredAffinity(size_t i) const {
        return i < columns_.size() ? columns_[i].affinity : Affinity::Blob;
    }
    RecordFit Fit(std::span<const uint64_t> types) const;
    // One byte per stored column; equal keys fit every record alike.
    std::string Key() const;

  private:
    struct Column {
        Affinity affinity = Affinity::Blob;
        bool rowidAlias = false;
    };
    std::vector<Column> columns_;
};

// The tables' shapes, each distinct one kept once. Files often hold many tables that
// store alike (a schema of thousands of look-alike tables is cheap to make), and a
// record fits all of them alike: judging it once per distinct shape keeps the cost of
// fitting records to tables from growing with their product.
class DistinctShapes {
  public:
    explicit DistinctShapes(const std::vector<TableInfo>& tables);

    const std::vector<TableShape>& shapes() const { return shapes_; }
    size_t tableCount() const { return shapeOf_.size(); }
    // The position in shapes() of a table's shape, by the table's position.
    size_t ShapeOf(size_t table) const { return shapeOf_[table]; }

  private:
    std::vector<TableShape> shapes_;
    std::vector<size_t> shapeOf_;
};

// One table judged among all the tables of its file, for a record that could be any
// table's (one on a freelist page): it counts as this table's only when no other table
// fits it better. Tables that fit it equally well all claim it.
class TableAmongTables {
  public:
    TableAmongTables(const TableInfo& table, const std::vector<TableInfo>& all);

    const TableShape& shape() const { return own_; }
    // The record's fit to this table; one that does not fit when amongBest is set and
    // another table fits it better.
    RecordFit Fit(std::span<const uint64_t> types, bool amongBest) const;

  private:
    TableShape own_;
    // Its own shape among them is harmless: a shape never fits a record better than itself.
    DistinctShapes all_;
};

}  // namespace pw::format3
